// SPDX-License-Identifier: GPL-3.0-or-later
// Tracking: whether VFO B follows VFO A and at what offset; the keys' table, the offset rule
// (VFO A minus VFO B) and the VFO B command that keeps it.
#pragma once

#include <string_view>

#include "devices/text/text.h"
#include "tracker/core/radio_report.h"

namespace dorvane {

// What a key asks the tracker to do.
struct KeyAction {
  enum Kind {
    none,
    switchTracking,  // the space bar, and every two-character key but Alt-X
    end,             // Alt-X
    offsetDigit,     // 0 to 9: VFO B that many kHz above VFO A (below after "-")
    minus,           // "-": the next digit sets VFO B below VFO A
    nudgeUp,         // ">": VFO B 100 Hz further up while tracking
    nudgeDown,       // "<": VFO B 100 Hz further down while tracking
  };
  Kind kind = none;
  int digit = 0;  // of offsetDigit
  friend bool operator==(const KeyAction&, const KeyAction&) = default;
};

// Takes a non-empty key text. Other one-character keys than those above are none.
KeyAction keyAction(const Text& key);

// What a key changed.
struct KeyEffect {
  bool trackingSwitched = false;  // tracking went on or off
  bool offsetChanged = false;     // tracking is on with another offset than before the key
  bool end = false;               // the run ends
  friend bool operator==(const KeyEffect&, const KeyEffect&) = default;
};

// The offset rule: VFO A minus VFO B in hertz, from two frequency fields (each read as a
// number; the difference in double precision).
double offsetBetween(std::string_view vfoAField, std::string_view vfoBField);

class Tracking {
 public:
  bool on() const { return on_; }
  // VFO A minus VFO B, in hertz, held in single precision (rounded once, when stored).
  float offset() const { return offset_; }

  // Switches tracking off, or on with the offset between the frequency fields of the latest FA
  // and FB replies. On only while both are well-formed FA and FB replies: otherwise nothing
  // changes and the answer is false.
  bool switchTracking(const RadioReport& report);

  // Does what the key asks. A digit switches tracking on whatever the replies so far (the next
  // well-formed FA reply retunes VFO B); the nudge keys act only while tracking is on. Every key
  // but "-" itself forgets a "-" typed before it.
  KeyEffect applyKey(const KeyAction& action, const RadioReport& report);

  // While tracking, a VFO B set among a guest's commands ("FB", 11 digits, ";") moves the offset
  // rather than being undone by the next retune: the offset becomes the frequency field of the
  // latest FA reply minus the new VFO B, as the space bar captures it, and VFO B follows VFO A
  // from where the guest put it. Returns whether the offset was taken.
  bool takeGuestVfoB(std::string_view commands, const RadioReport& report);

  // Tracking on at the offset (VFO A minus VFO B, in hertz, rounded to single precision).
  KeyEffect trackAt(double offset);

  // The command that sets VFO B for the latest FA reply and the offset while tracking is on:
  // "FB", the target's 11 digits with leading zeros, ";". "" when none is due: tracking off, the
  // latest FA reply not well formed, or a target that is not a whole number from 0 to
  // 99,999,999,999 Hz.
  Text retuneCommand(const RadioReport& report) const;

 private:
  bool on_ = false;
  float offset_ = 0;
  bool minusTyped_ = false;  // "-" was the latest key: a digit now sets VFO B below VFO A
};

}  // namespace dorvane
