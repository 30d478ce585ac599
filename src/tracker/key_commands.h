// handleKey: the operator's two commands, the space bar and Alt-X.
#pragma once

#include "devices/text/text.h"
#include "tracker/tracker_state.h"

namespace dorvane {

// Takes a non-empty key text. The space bar and every two-character key but Alt-X switch
// tracking (on only while lastVfoA and lastVfoB are well-formed FA and FB replies); Alt-X clears
// the screen and ends the program (does not return); other one-character keys are ignored.
void handleKey(Tracker& tracker, const Text& key);

}  // namespace dorvane
