// SPDX-License-Identifier: GPL-3.0-or-later
// RadioView: what the rigctl service knows of the radio: what its latest IF, FA and FB replies
// and its answers to ID and DA said, and nothing the radio has not reported but a client's data
// mode on a radio that cannot tell it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kenwood/replies.h"
#include "rigctld/radio_model.h"

namespace dorvane {

class RadioView {
 public:
  // Takes a reply the tracker has collected, read as the tracker reads it (kenwood::readReply,
  // stray characters ahead of it included). A well-formed FA or FB reply and an IF reply whose
  // fields can be read (kenwood::Reply::fieldsReadable, by the reply's tail) replace what the
  // view held of their kind; the IF reply's frequency is also the latest of the VFO on the
  // display. An answer to "ID;" tells the model, one to "DA;" ("DA0;", "DA1;") the data switch.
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
  // and a digit, "MD" and a mode digit or letter, "TX", "RX", "DA0" or "DA1", each ending in ";";
  // the query "DA;" shows nothing and needs nothing): each by the reply that carries it
  // (kenwood::carryingReply; the answer to "DA;" for DA), which must have come.
  bool shows(std::string_view commands) const;

  // The radio's model by its latest answer to "ID;" (radioModel: unknown until one came), and
  // whether one came.
  const RadioModel& model() const { return model_; }
  bool identified() const { return !model_.name.empty(); }

  // The data switch by the radio's latest answer to "DA;"; nothing until one came.
  std::optional<bool> dataSwitch() const { return dataSwitch_; }

  // A client's data mode on a radio that cannot tell it: the PKT mode (a rigctl token) set on
  // the plain mode digit. It stands until another mode is set or an IF reply shows another mode
  // digit.
  void standDataMode(char plainDigit, std::string token);
  void dropDataMode() { standing_.reset(); }
  // The standing data mode's token while the IF shows its plain mode digit; "" otherwise.
  std::string standingDataMode() const;

  std::uint64_t vfoA() const;              // hertz
  std::uint64_t vfoB() const;              // hertz
  std::uint64_t displayFrequency() const;  // of what is on the display, hertz
  // The IF reply's fields (at 29 to 33 in the 38-character form):
  char function() const;      // '0' VFO A, '1' VFO B, '2' memory
  char modeDigit() const;     // the mode digit or letter
  bool split() const;         // split is "1"
  bool transmitting() const;  // transmit is "1"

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
  RadioModel model_ = radioModel(std::nullopt);
  std::optional<bool> dataSwitch_;
  struct Standing {
    char digit;
    std::string token;
  };
  std::optional<Standing> standing_;
};

}  // namespace dorvane
