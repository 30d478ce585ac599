// SPDX-License-Identifier: GPL-3.0-or-later
// The two plain types that the terminal shares with the pure console parts: the time base of
// key arrival stamps and the terminal's size.
#pragma once

#include <cstdint>

namespace dorvane {

// Milliseconds on a steady clock.
using Millis = std::int64_t;

// The terminal's size in rows and columns; the console's 80x25 when it has none. A larger
// terminal shows the 80x25 screen at its top left; a smaller one shows one line saying that it
// is too small.
struct TerminalSize {
  int rows = 25;
  int columns = 80;
};

}  // namespace dorvane
