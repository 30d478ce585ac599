// The operator's two commands, the space bar and Alt-X: what a key asks for, and the switching
// of tracking with the offset it captures.
#pragma once

#include "devices/text/text.h"
#include "tracker/tracker_state.h"

namespace dorvane {

// What a key asks the tracker to do.
enum class KeyAction { none, switchTracking, end };

// Takes a non-empty key text. The space bar and every two-character key but Alt-X switch
// tracking; Alt-X ends the run; other one-character keys are ignored.
KeyAction keyAction(const Text& key);

// Switches tracking off, or on with the offset between the frequency fields of lastVfoA and
// lastVfoB (VFO A minus VFO B). On only while both are well-formed FA and FB replies: otherwise
// nothing changes and the answer is false.
bool switchTracking(TrackerState& state);

}  // namespace dorvane
