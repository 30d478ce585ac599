// The termios speed constants (B75 ... B115200) for the line speeds a serial line can run at.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>

namespace dorvane {

// The termios constant for a speed in bit/s: one of 75, 110, 150, 300, 600, 1200, 1800, 2400,
// 4800, 9600, 19200, 38400, 57600 and 115200. Nothing for any other speed.
std::optional<speed_t> termiosSpeed(std::uint32_t bitsPerSecond);

}  // namespace dorvane
