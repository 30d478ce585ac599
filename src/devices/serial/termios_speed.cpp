// SPDX-License-Identifier: GPL-3.0-or-later
// The termios speed constants of the line speeds.
#include "devices/serial/termios_speed.h"

#include <iterator>

#include "devices/serial/line_speeds.h"

namespace dorvane {

namespace {

// The constant of each line speed, in the order of kLineSpeeds.
constexpr speed_t kSpeedCodes[] = {B75,   B110,  B150,  B300,   B600,   B1200,  B1800,
                                   B2400, B4800, B9600, B19200, B38400, B57600, B115200};
static_assert(std::size(kSpeedCodes) == std::size(kLineSpeeds));

}  // namespace

std::optional<speed_t> termiosSpeed(std::uint32_t bitsPerSecond) {
  for (std::size_t i = 0; i < std::size(kLineSpeeds); ++i) {
    if (kLineSpeeds[i].bitsPerSecond == bitsPerSecond) return kSpeedCodes[i];
  }
  return std::nullopt;
}

}  // namespace dorvane
