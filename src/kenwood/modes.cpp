// SPDX-License-Identifier: GPL-3.0-or-later
// The table of the radio's modes.
#include "kenwood/modes.h"

#include <array>

namespace dorvane::kenwood {

namespace {

// Holds the one table of modes and finds a row by digit or by rigctl token, scanning in order.
// Rows are returned as copies whose names view string literals, so a result never dangles.
constexpr std::array kModes{
    Mode{'1', "LSB", "LSB"},  Mode{'2', "USB", "USB"},     Mode{'3', "CW", "CW"},
    Mode{'4', "FM", "FM"},    Mode{'5', "AM", "AM"},       Mode{'6', "FSK", "RTTY"},
    Mode{'7', "CW-R", "CWR"}, Mode{'9', "FSK-R", "RTTYR"},
};

}  // namespace

std::span<const Mode> modes() {
  return kModes;
}

std::optional<Mode> modeOfDigit(char digit) {
  for (const Mode& mode : kModes) {
    if (mode.digit == digit) return mode;
  }
  return std::nullopt;
}

std::optional<Mode> modeOfRigctlName(std::string_view token) {
  for (const Mode& mode : kModes) {
    // Compares the rigctl name, not the screen name: "CWR" finds digit 7, "CW-R" nothing.
    if (mode.rigctlName == token) return mode;
  }
  return std::nullopt;
}

}  // namespace dorvane::kenwood
