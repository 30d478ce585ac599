// SPDX-License-Identifier: GPL-3.0-or-later
// Screen: the 80x25 console model. Pure state and the console's writing rules, no I/O.
#pragma once

#include <array>
#include <cstdint>

#include "devices/text/text.h"

namespace dorvane {

class Screen {
 public:
  static constexpr int rows = 25;
  static constexpr int columns = 80;
  static constexpr int textAreaRows = 24;  // line ends and scrolling stay inside rows 1 to 24

  Screen();  // all blank, writing position row 1, column 1

  // All 25 rows blank; writing position row 1, column 1.
  void clearScreen();
  // Sets the writing position. Outside rows 1-25 or columns 1-80: RunError 5, position kept.
  void moveCursor(int row, int column);
  // Writes from the writing position by the fit rule; control codes act, other codes fill cells.
  void writeText(const Text& text);
  // writeText, then one line end.
  void writeLine(const Text& text);

  // The character code in a cell, row 1-25, column 1-80.
  unsigned char cell(int row, int column) const { return cells_[(row - 1) * columns + column - 1]; }
  // All cells, row by row from the top left.
  const std::array<unsigned char, rows * columns>& cells() const { return cells_; }
  // The writing position; the column runs from 1 to 81.
  int row() const { return row_; }
  int column() const { return column_; }
  // Bells sounded since the last call; the renderer sends them out.
  int takeBells();

 private:
  void putCharacter(unsigned char code);
  void lineEnd();
  void scrollTextArea();

  std::array<unsigned char, rows * columns> cells_;
  int row_ = 1;
  int column_ = 1;
  int bells_ = 0;
};

}  // namespace dorvane
