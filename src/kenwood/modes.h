// SPDX-License-Identifier: GPL-3.0-or-later
// The radio's modes, once: each mode digit with its name on the status screen and its token in
// Hamlib's rigctl protocol.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace dorvane::kenwood {

struct Mode {
  char digit;                   // the IF reply's character 30, the MD command's digit
  std::string_view screenName;  // as the status screen shows it
  std::string_view rigctlName;  // as rigctl names it
};

// 1 LSB, 2 USB, 3 CW, 4 FM, 5 AM, 6 FSK (RTTY), 7 CW-R (CWR), 9 FSK-R (RTTYR); 8 and 0 are none.
std::span<const Mode> modes();

// The mode of a digit, or of a rigctl token (exact, case and all); nothing when none has it.
std::optional<Mode> modeOfDigit(char digit);
std::optional<Mode> modeOfRigctlName(std::string_view token);

}  // namespace dorvane::kenwood
