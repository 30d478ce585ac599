// retuneVfoB: sets VFO B to VFO A's frequency minus the captured offset.
#pragma once

#include "tracker/tracker_state.h"

namespace dorvane {

// Reads lastVfoA and trackOffset and sends the VFO B set command for the target frequency:
// "FB", the target's 11 digits with leading zeros, ";". Only a well-formed FA reply retunes, and
// only whole targets from 0 to 99,999,999,999 Hz can be set; otherwise nothing is sent.
void retuneVfoB(Tracker& tracker);

}  // namespace dorvane
