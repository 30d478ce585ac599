// SPDX-License-Identifier: GPL-3.0-or-later
// The stderr line that says, after the error trap has ended the run, which device failed and why.
#pragma once

#include <string>

#include "devices/text/run_error.h"

namespace dorvane {

// "dorvane: DEVICE: reason" and a line end, in the operator's words, with the OS's own reason
// where there is one. `device` names port 1's device when the error does not; `speed` is the
// line's speed in bit/s.
std::string failureReason(const RunError& error, const std::string& device, unsigned speed);

// Why the device failed, the part of the line after "dorvane: DEVICE: " (no line end).
std::string deviceReason(const DeviceFailure& failure);

}  // namespace dorvane
