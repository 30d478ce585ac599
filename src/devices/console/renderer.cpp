// SPDX-License-Identifier: GPL-3.0-or-later
// Renderer: cell diffs between frames, cursor moves kept to where they are needed.
#include "devices/console/renderer.h"

#include <algorithm>

#include "devices/console/cp437.h"

namespace dorvane {

namespace {

constexpr unsigned char kBlank = ' ';

int digitCount(int value) {
  int digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

void appendNumber(std::string& out, int value) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (count > 0) out += digits[--count];
}

// CUP to a row and column counted from 1, in its shortest form.
void appendCursorPosition(std::string& out, int row, int column) {
  out += "\x1b[";
  if (row != 1 || column != 1) {
    appendNumber(out, row);
    if (column != 1) {
      out += ';';
      appendNumber(out, column);
    }
  }
  out += 'H';
}

// The length of appendCursorPosition's sequence.
std::size_t cursorPositionLength(int row, int column) {
  std::size_t length = 3;  // ESC [ H
  if (row != 1 || column != 1) {
    length += static_cast<std::size_t>(digitCount(row));
    if (column != 1) length += 1 + static_cast<std::size_t>(digitCount(column));
  }
  return length;
}

}  // namespace

Frame Frame::blank() {
  Frame frame;
  frame.cells.fill(kBlank);
  return frame;
}

Frame Frame::of(const Screen& screen) {
  return Frame{screen.cells()};
}

std::string frameDiff(const Frame& shown, const Frame& next, TerminalSize size) {
  const int visibleRows = std::clamp(size.rows, 0, Screen::rows);
  const int visibleColumns = std::clamp(size.columns, 0, Screen::columns);
  std::string out;
  // Where the terminal's cursor stands; column 0 when not known (at the start, and after a
  // glyph in the terminal's last column, where terminals differ in what they do).
  int cursorRow = 0;
  int cursorColumn = 0;
  for (int row = 1; row <= visibleRows; ++row) {
    // Most rows are unchanged from one operation to the next: compare them whole first.
    const auto rowStart = static_cast<std::ptrdiff_t>((row - 1) * Screen::columns);
    if (std::equal(next.cells.begin() + rowStart, next.cells.begin() + rowStart + visibleColumns,
                   shown.cells.begin() + rowStart)) {
      continue;
    }
    for (int column = 1; column <= visibleColumns; ++column) {
      const unsigned char code = next.at(row, column);
      if (code == shown.at(row, column)) continue;
      if (cursorRow == row && cursorColumn != 0 && cursorColumn <= column) {
        // Rewriting the unchanged cells in between is cheaper than a jump when they are short.
        std::size_t between = 0;
        for (int gap = cursorColumn; gap < column; ++gap)
          between += cp437Glyph(next.at(row, gap)).size();
        if (between < cursorPositionLength(row, column)) {
          for (int gap = cursorColumn; gap < column; ++gap) out += cp437Glyph(next.at(row, gap));
        } else {
          appendCursorPosition(out, row, column);
        }
      } else {
        appendCursorPosition(out, row, column);
      }
      out += cp437Glyph(code);
      cursorRow = row;
      cursorColumn = column == size.columns ? 0 : column + 1;
    }
  }
  return out;
}

std::string fullRepaint(const Frame& next, TerminalSize size) {
  std::string out = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
  out += frameDiff(Frame::blank(), next, size);
  return out;
}

bool tooSmall(TerminalSize size) {
  return size.rows < Screen::rows || size.columns < Screen::columns;
}

std::string tooSmallLine(TerminalSize size) {
  std::string line = "terminal " + std::to_string(size.columns) + "x" + std::to_string(size.rows) +
                     " too small: dorvane needs " + std::to_string(Screen::columns) + "x" +
                     std::to_string(Screen::rows);
  line.resize(std::min(line.size(), static_cast<std::size_t>(std::max(size.columns, 0))));
  return line;
}

void Renderer::resize(TerminalSize size) {
  size_ = size;
  valid_ = false;
}

std::string Renderer::render(const Screen& screen, int bells) {
  std::string out(static_cast<std::size_t>(std::max(bells, 0)), '\a');
  const Frame next = Frame::of(screen);
  if (tooSmall(size_) && !whatFits_) {
    if (!valid_) out += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J" + tooSmallLine(size_);
  } else {
    out += valid_ ? frameDiff(shown_, next, size_) : fullRepaint(next, size_);
  }
  shown_ = next;
  valid_ = true;
  return out;
}

}  // namespace dorvane
