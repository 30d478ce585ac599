// SPDX-License-Identifier: GPL-3.0-or-later
// Screen: the 80x25 cell model and the console's writing rules (fit rule, control codes, line
// ends, scrolling of the text area).
#include "devices/console/screen.h"

#include <algorithm>

#include "devices/text/run_error.h"

namespace dorvane {

namespace {

constexpr unsigned char kBlank = ' ';
constexpr int kWaitingColumn = Screen::columns + 1;  // the last character filled column 80

// Stops are 9, 17 and so on to 73, and also 81, so a tab from column 75 ends in the waiting
// column.
bool isTabStop(int column) {
  return column >= 9 && (column - 1) % 8 == 0;
}

}  // namespace

Screen::Screen() {
  cells_.fill(kBlank);
}

void Screen::clearScreen() {
  cells_.fill(kBlank);
  row_ = 1;
  column_ = 1;
}

void Screen::moveCursor(int row, int column) {
  if (row < 1 || row > rows || column < 1 || column > columns) {
    throw RunError(kIllegalFunctionCall);
  }
  row_ = row;
  column_ = column;
}

void Screen::writeText(const Text& text) {
  // Cells left in the row: 5 at column 76, 0 in the waiting column. Text that does not fit starts
  // on a new row, unless it is already at column 1, where a line end would gain nothing. Control
  // codes count towards the length.
  const std::size_t room = static_cast<std::size_t>(kWaitingColumn - column_);
  if (text.length() > room && column_ != 1) lineEnd();
  for (unsigned char code : text.view()) {
    switch (code) {
      case 7:
        ++bells_;
        break;
      case 9:
        // Writes at least one blank, so a tab at column 9 runs on to 17.
        do {
          putCharacter(kBlank);
        } while (!isTabStop(column_));
        break;
      case 10:
      case 13:
        lineEnd();
        break;
      case 11:
        row_ = 1;
        column_ = 1;
        break;
      case 12:
        clearScreen();
        break;
      case 28:  // right; wraps to the row below except on rows 24 and 25
        if (column_ < columns) {
          ++column_;
        } else if (row_ < textAreaRows) {
          ++row_;
          column_ = 1;
        }
        break;
      case 29:  // left; wraps to the row above except on rows 1 and 25
        if (column_ > 1) {
          column_ = std::min(column_ - 1, columns);
        } else if (row_ > 1 && row_ < rows) {
          --row_;
          column_ = columns;
        }
        break;
      case 30:
        if (row_ > 1 && row_ < rows) --row_;
        break;
      case 31:
        if (row_ < textAreaRows) ++row_;
        break;
      default:
        putCharacter(code);
        break;
    }
  }
}

void Screen::writeLine(const Text& text) {
  // 80 characters from column 1 leave the column at 81 with no wrap yet, so the line end below is
  // the only one.
  writeText(text);
  lineEnd();
}

int Screen::takeBells() {
  const int bells = bells_;
  bells_ = 0;
  return bells;
}

void Screen::putCharacter(unsigned char code) {
  // The wrap is put off until another character comes, so filling column 80 of row 24 does not
  // scroll by itself. It must precede the store, as column 81 has no cell in this row.
  if (column_ == kWaitingColumn) lineEnd();
  cells_[(row_ - 1) * columns + column_ - 1] = code;
  ++column_;
}

void Screen::lineEnd() {
  column_ = 1;
  if (row_ < textAreaRows) {
    ++row_;
  } else {
    // Reached from row 25 as well: rows 1 to 24 scroll, row 25 keeps its cells, and writing goes
    // on in row 24.
    scrollTextArea();
    row_ = textAreaRows;
  }
}

void Screen::scrollTextArea() {
  const auto rowStart = [this](int row) { return cells_.begin() + (row - 1) * columns; };
  // Source and target overlap; copying forwards is sound because each row moves up to a place
  // already read.
  std::copy(rowStart(2), rowStart(textAreaRows + 1), rowStart(1));
  std::fill(rowStart(textAreaRows), rowStart(textAreaRows + 1), kBlank);
}

}  // namespace dorvane
