// The terminal speeds the radio and the relay set their lines to, by bit/s.
#pragma once

#include <termios.h>

#include <optional>

namespace radio {

// The termios code for `baud` bit/s, or nothing when the terminal has no such speed.
std::optional<speed_t> speedCode(unsigned baud);
// The bit/s of a termios speed code, or nothing for a code outside the table.
std::optional<unsigned> speedBaud(speed_t code);

}  // namespace radio
