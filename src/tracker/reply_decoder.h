// decodeReply: each complete reply from the radio, shown on the status screen.
#pragma once

#include "devices/text/text.h"
#include "tracker/tracker_state.h"

namespace dorvane {

// Fills the fixed table of names for what is on the radio's display.
void fillSelectionNames(TrackerState& state);

// Takes a complete reply (at least 4 characters, ending in ";"). IF, FA and FB replies are
// stored, counted as answers to their query and their lines drawn. A reply of any other kind is
// decoded as its tail when stray characters stand ahead of a well-formed reply
// (kenwood::replyTail); otherwise it changes nothing.
void decodeReply(Tracker& tracker, const Text& reply);

// The handlers, each with the reply being decoded.
void showInfo(Tracker& tracker, const Text& reply);
void showVfoA(Tracker& tracker, const Text& reply);
void showVfoB(Tracker& tracker, const Text& reply);

}  // namespace dorvane
