// SPDX-License-Identifier: GPL-3.0-or-later
// Screen and Renderer under arbitrary operations: the writing position stays in range, row 25
// stays blank unless the position was put there, and the renderer's bytes, replayed into a
// strict terminal of the chosen size, show exactly the model after every operation (in a
// terminal too small for the screen, the line saying so, or what fits of the last frame).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "devices/console/cp437.h"
#include "devices/console/renderer.h"
#include "devices/console/screen.h"
#include "devices/text/run_error.h"
#include "fuzz_check.h"
#include "support/terminal_replay.h"

using dorvane::Screen;
using dorvane::fuzzing::fuzzCheck;

namespace {

DORVANE_FUZZ_HARNESS bool rowBlank(const Screen& screen, int row) {
  const auto& cells = screen.cells();
  const auto* first = cells.data() + (row - 1) * Screen::columns;
  for (const auto* cell = first; cell != first + Screen::columns; ++cell)
    if (*cell != ' ') return false;
  return true;
}

// Whether size bytes (a multiple of 8) at a and b are the same, in 8-byte words: a call of the
// sanitizer's memcmp per row, after every operation, would cost more than the operation.
DORVANE_FUZZ_HARNESS bool sameBytes(const void* a, const void* b, std::size_t size) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (std::size_t at = 0; at < size; at += sizeof(std::uint64_t)) {
    std::uint64_t u;
    std::uint64_t v;
    std::memcpy(&u, x + at, sizeof u);
    std::memcpy(&v, y + at, sizeof v);
    if (u != v) return false;
  }
  return true;
}

// The code points a terminal shows for the model's cells, brought up to date row by row where
// the model changed since the last look.
class ExpectedGlyphs {
 public:
  DORVANE_FUZZ_HARNESS explicit ExpectedGlyphs(const Screen& screen) : model_(screen.cells()) {
    for (std::size_t cell = 0; cell < model_.size(); ++cell) glyphs_[cell] = glyph(model_[cell]);
  }

  // Whether every cell the terminal shows holds the glyph of the model's cell. Rows that
  // changed neither in the model nor on the terminal since the last look still match.
  DORVANE_FUZZ_HARNESS bool shownBy(dorvane::testing::TerminalReplay& replay, const Screen& screen,
                                    dorvane::TerminalSize terminal) {
    const std::uint64_t terminalChanged = replay.takeChangedRows();
    const int rows = std::min(terminal.rows, Screen::rows);
    const auto columns = static_cast<std::size_t>(std::min(terminal.columns, Screen::columns));
    for (int row = 1; row <= rows; ++row) {
      const std::size_t first = static_cast<std::size_t>(row - 1) * Screen::columns;
      const unsigned char* cells = screen.cells().data() + first;
      static_assert(Screen::columns % sizeof(std::uint64_t) == 0);
      const bool modelChanged = !sameBytes(cells, model_.data() + first, Screen::columns);
      if (modelChanged) {
        std::memcpy(model_.data() + first, cells, Screen::columns);
        for (std::size_t column = 0; column < Screen::columns; ++column)
          glyphs_[first + column] = glyph(cells[column]);
      } else if ((terminalChanged >> (row - 1) & 1) == 0) {
        continue;
      }
      // Whole words, and the odd last code point on its own.
      const std::size_t words = columns / 2 * 2 * sizeof(char32_t);
      if (!sameBytes(replay.row(row), glyphs_.data() + first, words) ||
          (columns % 2 == 1 && replay.row(row)[columns - 1] != glyphs_[first + columns - 1]))
        return false;
    }
    return true;
  }

 private:
  static char32_t glyph(unsigned char code) {
    static const auto table = [] {
      std::array<char32_t, 256> glyphs{};
      for (int each = 0; each < 256; ++each)
        glyphs[each] = dorvane::cp437CodePoint(static_cast<unsigned char>(each));
      return glyphs;
    }();
    return table[code];
  }

  std::array<unsigned char, Screen::rows * Screen::columns> model_;
  std::array<char32_t, Screen::rows * Screen::columns> glyphs_;
};

// Whether the terminal shows only the too-small line on its top row, blank after it and below.
DORVANE_FUZZ_HARNESS bool showsTooSmallLine(const dorvane::testing::TerminalReplay& replay,
                                            dorvane::TerminalSize terminal) {
  const std::string line = dorvane::tooSmallLine(terminal);
  for (int row = 1; row <= terminal.rows; ++row) {
    for (int column = 0; column < terminal.columns; ++column) {
      const auto at = static_cast<std::size_t>(column);
      const char32_t want =
          row == 1 && at < line.size() ? static_cast<unsigned char>(line[at]) : U' ';
      if (replay.row(row)[column] != want) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" DORVANE_FUZZ_HARNESS int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                           std::size_t size) {
  FuzzedDataProvider input(data, size);
  // Mostly the 80x25 terminal, sometimes a smaller or larger one.
  dorvane::TerminalSize terminal;
  if (input.ConsumeBool()) {
    terminal.rows = input.ConsumeIntegralInRange(1, 40);
    terminal.columns = input.ConsumeIntegralInRange(1, 120);
  }
  Screen screen;
  dorvane::Renderer renderer(terminal);
  // A terminal too small shows the line saying so, or what fits, as at the end of a run.
  const bool whatFits = dorvane::tooSmall(terminal) && input.ConsumeBool();
  if (whatFits) renderer.showWhatFits();
  dorvane::testing::TerminalReplay replay(terminal.rows, terminal.columns);
  ExpectedGlyphs expected(screen);
  bool onRow25 = false;  // the position has stood on row 25 since the last clearing

  while (input.remaining_bytes() > 0) {
    const int row = screen.row();
    const int column = screen.column();
    switch (input.ConsumeIntegralInRange(0, 3)) {
      case 0:
        screen.clearScreen();
        onRow25 = false;
        break;
      case 1: {
        const int toRow = input.ConsumeIntegralInRange(-1, 27);
        const int toColumn = input.ConsumeIntegralInRange(-1, 82);
        try {
          screen.moveCursor(toRow, toColumn);
          fuzzCheck(toRow >= 1 && toRow <= 25 && toColumn >= 1 && toColumn <= 80,
                    "moveCursor took a position off the screen");
        } catch (const dorvane::RunError& error) {
          fuzzCheck(error.number() == dorvane::kIllegalFunctionCall,
                    "moveCursor raised the wrong error");
          fuzzCheck(screen.row() == row && screen.column() == column, "a refused move moved");
        }
        break;
      }
      case 2:
      case 3: {
        const bool line = input.ConsumeBool();
        const std::string bytes = input.ConsumeRandomLengthString(200);
        // Codes 12 (clear) and 11 (home) leave row 25 as clearing and moving do.
        if (line) {
          screen.writeLine(dorvane::Text(bytes));
        } else {
          screen.writeText(dorvane::Text(bytes));
        }
        if (bytes.find('\f') != std::string::npos) onRow25 = false;
        break;
      }
    }
    if (screen.row() == 25) onRow25 = true;
    fuzzCheck(screen.row() >= 1 && screen.row() <= 25, "writing row out of range");
    fuzzCheck(screen.column() >= 1 && screen.column() <= 81, "writing column out of range");
    fuzzCheck(onRow25 || rowBlank(screen, 25), "row 25 written without the position going there");

    const std::string out = renderer.render(screen, screen.takeBells());
    fuzzCheck(replay.feed(out), [&] { return "renderer sent " + replay.fault(); });
    fuzzCheck(replay.idle(), "renderer left a sequence unfinished");
    if (dorvane::tooSmall(terminal) && !whatFits) {
      fuzzCheck(showsTooSmallLine(replay, terminal),
                "a terminal too small shows more than the line saying so");
    } else if (!expected.shownBy(replay, screen, terminal)) {
      fuzzCheck(false, [&] {
        return "terminal differs from the model at " + replay.differenceFrom(screen);
      });
    }
  }
  return 0;
}
