// SPDX-License-Identifier: GPL-3.0-or-later
// The operator's keys: what a key asks for, and what it does to the tracking state and offset.
#pragma once

#include <string_view>

#include "devices/text/text.h"
#include "tracker/tracker_state.h"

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

// Switches tracking off, or on with the offset between the frequency fields of lastVfoA and
// lastVfoB (VFO A minus VFO B). On only while both are well-formed FA and FB replies: otherwise
// nothing changes and the answer is false.
bool switchTracking(TrackerState& state);

// What a key changed.
struct KeyEffect {
  bool trackingSwitched = false;  // tracking went on or off
  bool offsetChanged = false;     // tracking is on with another offset than before the key
  bool end = false;               // the run ends
  friend bool operator==(const KeyEffect&, const KeyEffect&) = default;
};

// Does what the key asks. A digit switches tracking on whatever the replies so far (the next
// well-formed FA reply retunes VFO B); the nudge keys act only while tracking is on. Every key
// but "-" itself forgets a "-" typed before it.
KeyEffect applyKey(TrackerState& state, const KeyAction& action);

// While tracking, a VFO B set among a guest's commands ("FB", 11 digits, ";") moves the offset
// rather than being undone by the next retune: the offset becomes the frequency field of
// lastVfoA minus the new VFO B, as the space bar captures it, and VFO B follows VFO A from where
// the guest put it. Returns whether the offset was taken.
bool takeGuestVfoB(TrackerState& state, std::string_view commands);

}  // namespace dorvane
