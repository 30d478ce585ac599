// The one table from line speeds to termios speed constants.
#include "devices/serial/termios_speed.h"

namespace dorvane {

namespace {

struct SpeedCode {
  std::uint32_t bitsPerSecond;
  speed_t code;
};

constexpr SpeedCode kSpeedCodes[] = {
    {75, B75},       {110, B110},     {150, B150},     {300, B300},       {600, B600},
    {1200, B1200},   {1800, B1800},   {2400, B2400},   {4800, B4800},     {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

}  // namespace

std::optional<speed_t> termiosSpeed(std::uint32_t bitsPerSecond) {
  for (const SpeedCode& entry : kSpeedCodes) {
    if (entry.bitsPerSecond == bitsPerSecond) return entry.code;
  }
  return std::nullopt;
}

}  // namespace dorvane
