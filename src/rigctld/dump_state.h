// SPDX-License-Identifier: GPL-3.0-or-later
// The answer to \dump_state: the capabilities of the radio the rigctl service serves, as the
// Hamlib NET rigctl client reads them at start.
#pragma once

#include <string>

#include "rigctld/radio_model.h"

namespace dorvane {

// The whole answer for the model, line by line, ending with "done\n": its Hamlib model number,
// its receive ranges and its transmit ranges (RadioModel, transmitRanges).
std::string dumpStateText(const RadioModel& model);

}  // namespace dorvane
