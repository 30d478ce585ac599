// SPDX-License-Identifier: GPL-3.0-or-later
// RadioView: what the rigctl service knows of the radio: its copies of the latest IF, FA and FB
// replies, and nothing the radio has not reported.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kenwood/replies.h"

namespace dorvane {

class RadioView {
 public:
  // Takes a reply the tracker has collected, read as the tracker reads it: stray characters
  // ahead of a reply leave its tail (kenwood::replyTail). A well-formed FA or FB reply and a
  // readable IF reply (kenwood::readableInfoReply; its first 38 characters are kept) replace the
  // copy of their kind; the IF reply's frequency is also the latest of the VFO on the display.
  // Returns the kind of the reply as the tracker decodes it, and whether the view took it.
  struct Taken {
    kenwood::ReplyKind kind = kenwood::ReplyKind::other;
    bool taken = false;
  };
  Taken takeReply(std::string_view reply);

  // The IF, FA and FB copies are all at hand.
  bool complete() const;

  // Whether the copies show what the set commands set ("FA" or "FB" and 11 digits, "FR" or "FT"
  // and a digit, "MD" and a digit, "TX", "RX", each ending in ";").
  bool shows(std::string_view commands) const;

  std::uint64_t vfoA() const;              // hertz
  std::uint64_t vfoB() const;              // hertz
  std::uint64_t displayFrequency() const;  // of what is on the display, hertz
  char function() const;                   // IF character 31: '0' VFO A, '1' VFO B, '2' memory
  char modeDigit() const;                  // IF character 30
  bool split() const;                      // IF character 33 is "1"
  bool transmitting() const;               // IF character 29 is "1"

 private:
  std::string info_;  // empty until the radio has sent one
  std::string vfoA_;
  std::string vfoB_;
};

}  // namespace dorvane
