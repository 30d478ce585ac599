// SPDX-License-Identifier: GPL-3.0-or-later
// TerminalReplay: a small VT100-like terminal that takes in exactly the bytes dorvane's console
// may send (SGR 0, cursor hide and show, erase, cursor positioning, BEL and code page 437 glyphs
// in UTF-8) and refuses everything else, so a test or a fuzzer can tell that no raw byte slipped
// through and that what the terminal ends up showing is the screen model.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "devices/console/screen.h"

namespace dorvane::testing {

class TerminalReplay {
 public:
  // A terminal of the given size (at most 64 x 128), blank, cursor at the top left.
  explicit TerminalReplay(int rows = Screen::rows, int columns = Screen::columns);
  // The terminal window resized: blank again at the new size, cursor at the top left, as
  // after a resize whose old contents are gone.
  void resize(int rows, int columns);

  // Takes in bytes; false (with fault() saying why) at the first byte that is not part of an
  // allowed sequence or glyph. Sequences and glyphs may be split across calls.
  bool feed(std::string_view bytes);
  // True when no sequence or UTF-8 character is left half-received.
  bool idle() const { return pending_.empty(); }
  const std::string& fault() const { return fault_; }

  // The code point shown in a cell, row 1-rows, column 1-columns, and the same as UTF-8.
  char32_t at(int row, int column) const { return cells_[(row - 1) * 128 + column - 1]; }
  // The code points of a row's cells, row 1-rows, from column 1.
  const char32_t* row(int row) const { return cells_.data() + (row - 1) * 128; }
  std::string glyphAt(int row, int column) const;
  int bells() const { return bells_; }
  // The rows whose cells changed since the last call, row 1 as bit 0 (every row after a resize):
  // a caller that compares rows after every feed need only look at these again.
  std::uint64_t takeChangedRows() { return std::exchange(changedRows_, 0); }
  bool cursorShown() const { return cursorShown_; }

  // Empty when every visible cell shows the code page 437 glyph of the model's cell; otherwise
  // the first cell that differs.
  std::string differenceFrom(const Screen& screen) const;

 private:
  bool fail(const std::string& why);
  void blank();
  bool escape();
  bool glyph();
  void put(char32_t codePoint);
  void scroll();

  int rows_;
  int columns_;
  std::array<char32_t, 128 * 64> cells_;
  int row_ = 1;
  int column_ = 1;
  bool wrapPending_ = false;
  int bells_ = 0;
  bool cursorShown_ = true;
  std::uint64_t changedRows_ = ~std::uint64_t{0};
  std::string pending_;  // an unfinished escape sequence or UTF-8 character
  std::string fault_;
};

}  // namespace dorvane::testing
