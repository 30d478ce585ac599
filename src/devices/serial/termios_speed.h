// SPDX-License-Identifier: GPL-3.0-or-later
// The termios speed constants (B75 ... B115200) for the line speeds a serial line can run at.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>

namespace dorvane {

// The termios constant for a speed in bit/s, one of the line speeds (line_speeds.h); nothing for
// any other speed.
std::optional<speed_t> termiosSpeed(std::uint32_t bitsPerSecond);

}  // namespace dorvane
