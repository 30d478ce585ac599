// SPDX-License-Identifier: GPL-3.0-or-later
// The control interface: one command a line on standard input, one answer line each
// ("ok ..." or "error: ..."), so a program driving the radio can keep in step with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "line_faults.h"
#include "radio_state.h"

namespace radio {

struct ControlOutcome {
  std::string answer;               // the line to print, without its line end
  std::string lineBytes;            // bytes to send on the serial line as they stand
  std::optional<bool> sweep;        // switch the sweep on or off
  std::optional<unsigned> delayMs;  // the wait before each reply from now on
  bool quit = false;
};

// Carries out one control line on `state` and `faults`. The words are listed in the radio's
// --help.
ControlOutcome runControl(std::string_view line, RadioState& state, LineFaults& faults);

// Decimal digits (commas between groups allowed) up to kMaxFrequency, or nothing.
std::optional<std::uint64_t> parseFrequency(std::string_view text);
// Decimal digits up to `max`, or nothing.
std::optional<std::uint64_t> parseNumber(std::string_view text, std::uint64_t max);
// Turns \xNN (two hex digits), \r, \n, \t, \e, \0, \s (a blank) and \\ into their bytes;
// any other character stands for itself. Nothing for a bad or unfinished escape.
std::optional<std::string> unescapeBytes(std::string_view text);

}  // namespace radio
