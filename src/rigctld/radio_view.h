// SPDX-License-Identifier: GPL-3.0-or-later
// RadioView: what the rigctl service knows of the radio: what its latest IF, FA and FB replies
// said, and nothing the radio has not reported.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kenwood/replies.h"

namespace dorvane {

class RadioView {
 public:
  // Takes a reply the tracker has collected, read as the tracker reads it (kenwood::readReply,
  // stray characters ahead of it included). A well-formed FA or FB reply and a readable IF reply
  // (kenwood::readableInfoReply) replace what the view held of their kind; the IF reply's
  // frequency is also the latest of the VFO on the display.
  // Returns the kind of the reply as the tracker decodes it, and whether the view took it.
  struct Taken {
    kenwood::ReplyKind kind = kenwood::ReplyKind::other;
    bool taken = false;
  };
  Taken takeReply(std::string_view reply);

  // The IF, FA and FB replies have all come.
  bool complete() const;
  // A reply of the kind (info, vfoA, vfoB) has come that the view took.
  bool has(kenwood::ReplyKind kind) const;
  // The radio's IF replies cannot be read: none has been, and the latest kUnreadableRun IF
  // replies could not be.
  static constexpr int kUnreadableRun = 2;
  bool infoUnreadable() const;

  // Whether the replies show what the set commands set ("FA" or "FB" and 11 digits, "FR" or "FT"
  // and a digit, "MD" and a digit, "TX", "RX", each ending in ";"): each by the reply that
  // carries it (kenwood::carryingReply), which must have come.
  bool shows(std::string_view commands) const;

  std::uint64_t vfoA() const;              // hertz
  std::uint64_t vfoB() const;              // hertz
  std::uint64_t displayFrequency() const;  // of what is on the display, hertz
  char function() const;                   // IF character 31: '0' VFO A, '1' VFO B, '2' memory
  char modeDigit() const;                  // IF character 30
  bool split() const;                      // IF character 33 is "1"
  bool transmitting() const;               // IF character 29 is "1"

 private:
  // The IF reply's fields.
  struct Info {
    std::uint64_t frequency = 0;
    char transmit = '0';
    char mode = '0';
    char function = '0';
    char split = '0';
  };
  std::optional<Info> info_;  // nothing until the radio has sent one
  std::optional<std::uint64_t> vfoA_;
  std::optional<std::uint64_t> vfoB_;
  int unreadableInfo_ = 0;  // IF replies in a row that could not be read
};

}  // namespace dorvane
