// The speed table: bit/s and termios codes side by side.
#include "line_speed.h"

namespace radio {

namespace {

struct Speed {
  unsigned baud;
  speed_t code;
};

// Both lookups search this one table, so a new speed needs a single entry here to work in both
// directions.
constexpr Speed kSpeeds[] = {{75, B75},       {110, B110},      {150, B150},     {300, B300},
                             {600, B600},     {1200, B1200},    {1800, B1800},   {2400, B2400},
                             {4800, B4800},   {9600, B9600},    {19200, B19200}, {38400, B38400},
                             {57600, B57600}, {115200, B115200}};

}  // namespace

// Only an exact rate matches; 9601 gives nothing rather than the nearest speed.
std::optional<speed_t> speedCode(unsigned baud) {
  for (const Speed& s : kSpeeds) {
    if (s.baud == baud) return s.code;
  }
  return std::nullopt;
}

// Codes outside the table, such as B0, give nothing.
std::optional<unsigned> speedBaud(speed_t code) {
  for (const Speed& s : kSpeeds) {
    if (s.code == code) return s.baud;
  }
  return std::nullopt;
}

}  // namespace radio
