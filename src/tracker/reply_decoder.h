// SPDX-License-Identifier: GPL-3.0-or-later
// decodeReply: each complete reply from the radio, taken into TrackerState.
#pragma once

#include <optional>

#include "devices/text/text.h"
#include "kenwood/replies.h"
#include "tracker/tracker_state.h"

namespace dorvane {

// Takes a complete reply (at least 4 characters, ending in ";") and says what it was decoded
// as. An IF, FA or FB reply is stored as lastInfo, lastVfoA or lastVfoB and counted as an answer
// to its query; an IF reply that reaches character 30 gives the mode and whether the radio
// transmits (character 29 is "1"). A reply of any other kind is decoded as its tail when stray
// characters stand ahead of a well-formed reply (kenwood::replyTail); otherwise it changes nothing
// and is kenwood::ReplyKind::other. A reply longer than its kind (kenwood::kInfoLength, kVfoLength)
// whose tail is a well-formed reply of that kind, as the start of a reply cut short leaves it, is
// decoded as that tail. A well-formed reply ends the runs of malformed and refused replies; any
// other adds one to malformedInARow. An IF reply whose function character cannot be read as a
// number is malformed and taken as nothing at all, as a lost reply: the answer is empty.
std::optional<kenwood::ReplyKind> decodeReply(TrackerState& state, const Text& reply);

// What decodeReply would decode the reply as, the state left as it is.
std::optional<kenwood::ReplyKind> replyKindOf(const Text& reply);

}  // namespace dorvane
