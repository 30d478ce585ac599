// SPDX-License-Identifier: GPL-3.0-or-later
// retuneCommand: the VFO B set command for VFO A's frequency minus the captured offset.
#pragma once

#include "devices/text/text.h"
#include "tracker/tracker_state.h"

namespace dorvane {

// The command that sets VFO B for lastVfoA and trackOffset while tracking is on: "FB", the
// target's 11 digits with leading zeros, ";". "" when none is due: tracking off, lastVfoA no
// well-formed FA reply, or a target that is not a whole number from 0 to 99,999,999,999 Hz.
Text retuneCommand(const TrackerState& state);

}  // namespace dorvane
