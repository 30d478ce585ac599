// decodeReply: each complete reply from the radio, shown on the status screen.
#pragma once

#include <cstddef>

#include "devices/text/text.h"
#include "tracker/tracker_state.h"

namespace dorvane {

// Fills the fixed table of names for what is on the radio's display.
void fillSelectionNames(TrackerState& state);

// Takes a complete reply (at least 4 characters, ending in ";"). IF, FA and FB replies are
// stored, counted as answers to their query and their lines drawn. A reply of any other type is
// decoded as its tail when stray characters stand ahead of a well-formed reply ("FA" or "FB",
// 11 digits, ";"; or "IF", 35 characters, ";"); otherwise it changes nothing.
void decodeReply(Tracker& tracker, const Text& reply);

// Whether the text is a well-formed FA or FB reply: the two letters given, the 11 digits of
// the frequency field and ";".
bool wellFormedVfoReply(const Text& reply, const Text& type);

// The whole length of a reply, ";" included, told by its first character: 38 for "I" (IF is the
// one reply that begins so), 14 for "F" (FA and FB); 0 for any other beginning.
std::size_t replyLength(const Text& first);

// The whole length of the reply that comes next in the turn of the three queries (FA after
// IF, FB after FA, IF after FB), told by the reply just collected; 0 when it does not tell.
std::size_t nextReplyLength(const Text& reply);

// The handlers, each with the reply being decoded.
void showInfo(Tracker& tracker, const Text& reply);
void showVfoA(Tracker& tracker, const Text& reply);
void showVfoB(Tracker& tracker, const Text& reply);

}  // namespace dorvane
