// SPDX-License-Identifier: GPL-3.0-or-later
// TerminalReplay: strict decoding of the console's output into cells.
#include "support/terminal_replay.h"

#include <algorithm>
#include <cstdio>

#include "devices/console/cp437.h"

namespace dorvane::testing {

namespace {

// Plays a byte stream onto a grid of code points and refuses whatever falls outside the small set
// of sequences it knows. feed() gathers bytes in pending_ until escape() or glyph() finds the
// sequence complete, clears it and acts on it; finished characters go through put(), which moves
// the cursor, wraps and scrolls. The first fault is recorded and makes later feeds return false.
// Once output has been fed, differenceFrom() holds the grid against the model screen.
std::string hexByte(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", byte);
  return text;
}

// The number of bytes of a UTF-8 character from its first byte; 0 for a byte that cannot
// start one.
int utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xc0 and 0xc1 could only begin overlong forms, and bytes above 0xf4 only code points past
  // U+10FFFF, so none of them may lead.
  if (lead >= 0xc2 && lead <= 0xdf) return 2;
  if (lead >= 0xe0 && lead <= 0xef) return 3;
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  return 0;
}

}  // namespace

TerminalReplay::TerminalReplay(int rows, int columns) {
  resize(rows, columns);
}

void TerminalReplay::resize(int rows, int columns) {
  // changedRows_ has one bit for each of 64 rows, and rows lie 128 cells apart in cells_; larger
  // sizes would overrun both. The size must be set before blank(), which clears by rows_.
  rows_ = std::clamp(rows, 1, 64);
  columns_ = std::clamp(columns, 1, 128);
  blank();
  row_ = column_ = 1;
  wrapPending_ = false;
}

std::string TerminalReplay::glyphAt(int row, int column) const {
  const char32_t c = at(row, column);
  std::string text;
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xc0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    // U+2500 takes this branch and becomes the bytes e2 94 80.
    text += static_cast<char>(0xe0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    text += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    text += static_cast<char>(0xf0 | (c >> 18));
    text += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    text += static_cast<char>(0x80 | (c & 0x3f));
  }
  return text;
}

// Every cell of the terminal's rows blank; the cells below them are never shown.
void TerminalReplay::blank() {
  std::fill_n(cells_.begin(), rows_ * 128, U' ');
  changedRows_ = ~std::uint64_t{0};
}

// The bottom row full and one more glyph: everything moves up a row, a blank row comes in.
void TerminalReplay::scroll() {
  // Goes from the top down, so each row is copied upward before the one below overwrites it.
  for (int row = 1; row < rows_; ++row) {
    std::copy_n(cells_.begin() + row * 128, columns_, cells_.begin() + (row - 1) * 128);
  }
  std::fill_n(cells_.begin() + (rows_ - 1) * 128, columns_, U' ');
  changedRows_ = ~std::uint64_t{0};
}

bool TerminalReplay::fail(const std::string& why) {
  // Keeps the first reason, which is where the output went wrong. The false lets callers return
  // the fault directly.
  if (fault_.empty()) fault_ = why;
  return false;
}

void TerminalReplay::put(char32_t codePoint) {
  if (wrapPending_) {
    // The terminal's own line wrap after its last column, scrolling at the bottom.
    column_ = 1;
    if (row_ < rows_) {
      ++row_;
    } else {
      scroll();
    }
    wrapPending_ = false;
  }
  // Rows and columns count from 1: row 2, column 3 is cell 130.
  cells_[(row_ - 1) * 128 + column_ - 1] = codePoint;
  changedRows_ |= std::uint64_t{1} << (row_ - 1);
  if (column_ == columns_) {
    // The cursor stays on the last column until another glyph comes, so filling the bottom right
    // cell does not scroll by itself.
    wrapPending_ = true;
  } else {
    ++column_;
  }
}

// pending_ holds ESC and what followed it; true while the sequence is allowed so far.
bool TerminalReplay::escape() {
  if (pending_.size() == 1) return true;
  if (pending_[1] != '[') return fail("ESC followed by " + hexByte(pending_[1]));
  const unsigned char last = static_cast<unsigned char>(pending_.back());
  if (pending_.size() == 2) return true;
  // Parameter bytes keep the sequence open. A "?" is allowed only straight after the "[", and the
  // length limit stops a sequence that never ends.
  if ((last >= '0' && last <= '9') || last == ';' || (last == '?' && pending_.size() == 3))
    return pending_.size() < 16 || fail("overlong control sequence");
  // Drops ESC, "[" and the final byte: of the seven bytes of ESC[5;10H, the four in "5;10" remain.
  const std::string params = pending_.substr(2, pending_.size() - 3);
  // Cleared before the action, so the next byte fed starts a new sequence.
  pending_.clear();
  switch (last) {
    case 'H': {
      int row = 1;
      int column = 1;
      if (!params.empty()) {
        int parsedRow = 0;
        int parsedColumn = 0;
        const int fields = std::sscanf(params.c_str(), "%d;%d", &parsedRow, &parsedColumn);
        if (params[0] == '?' || fields < 1) return fail("bad cursor position " + params);
        row = parsedRow;
        // A row alone, as in ESC[5H, leaves the column at 1.
        if (fields == 2) column = parsedColumn;
      }
      // A real terminal would pull such a position back to its edge; here it is a fault, so that
      // the mistake shows.
      if (row < 1 || row > rows_ || column < 1 || column > columns_)
        return fail("cursor position off the terminal: " + params);
      row_ = row;
      column_ = column;
      // Moving the cursor cancels a wrap still owed, or the next glyph would land on the following
      // row.
      wrapPending_ = false;
      return true;
    }
    case 'm':
      if (params.empty() || params == "0") return true;
      return fail("colour change " + params);
    case 'J':
      if (params != "2") return fail("erase " + params);
      // Erasing leaves the cursor and any pending wrap as they were.
      blank();
      changedRows_ = ~std::uint64_t{0};
      return true;
    case 'h':
    case 'l':
      if (params != "?25") return fail("mode change " + params + static_cast<char>(last));
      cursorShown_ = last == 'h';
      return true;
    default:
      return fail("control sequence ending in " + hexByte(last));
  }
}

// pending_ holds the bytes of one UTF-8 character so far; true while they are allowed.
bool TerminalReplay::glyph() {
  const unsigned char lead = static_cast<unsigned char>(pending_[0]);
  const int length = utf8Length(lead);
  if (length == 0) return fail("byte " + hexByte(lead) + " that starts no UTF-8 character");
  const unsigned char last = static_cast<unsigned char>(pending_.back());
  // Checking the newest byte is enough, as the earlier ones were checked when they arrived.
  if (pending_.size() > 1 && (last & 0xc0) != 0x80) return fail("broken UTF-8");
  if (static_cast<int>(pending_.size()) < length) return true;
  // The shift keeps the lead byte's payload bits: 0x1f for two bytes, 0x0f for three, 0x07 for
  // four.
  char32_t codePoint = length == 1 ? lead : lead & (0x7f >> length);
  for (std::size_t i = 1; i < pending_.size(); ++i)
    codePoint = (codePoint << 6) | (static_cast<unsigned char>(pending_[i]) & 0x3f);
  pending_.clear();
  if (codePoint < 0x20 || (codePoint >= 0x7f && codePoint < 0xa0))
    return fail("control character U+" + std::to_string(codePoint) + " on the screen");
  // Two-byte overlong forms need no test here, because utf8Length() refuses their lead bytes.
  if ((length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000))
    return fail("overlong UTF-8");
  put(codePoint);
  return true;
}

bool TerminalReplay::feed(std::string_view bytes) {
  if (!fault_.empty()) return false;
  for (const char c : bytes) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (pending_.empty()) {
      if (byte == 0x1b) {
        pending_ += c;
        continue;
      }
      // A bell counts only between sequences; inside one, the byte goes to escape() or glyph() and
      // is a fault.
      if (byte == 0x07) {
        ++bells_;
        continue;
      }
      // Carriage return, line feed, tab and backspace are faults too, so the cursor moves only by
      // glyphs and cursor positioning.
      if (byte < 0x20 || byte == 0x7f) return fail("raw control byte " + hexByte(byte));
      pending_ += c;
      if (!glyph()) return false;
      continue;
    }
    pending_ += c;
    // pending_ outlives the call, so a sequence may be split between feeds at any byte.
    if (pending_[0] == '\x1b' ? !escape() : !glyph()) return false;
  }
  return true;
}

std::string TerminalReplay::differenceFrom(const Screen& screen) const {
  // Only the area both have is compared, row by row, and the first mismatch is reported; an empty
  // result means that area agrees.
  const int rows = std::min(rows_, Screen::rows);
  const int columns = std::min(columns_, Screen::columns);
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const char32_t wanted = cp437CodePoint(screen.cell(row, column));
      if (at(row, column) != wanted) {
        return "row " + std::to_string(row) + " column " + std::to_string(column) + ": shows U+" +
               std::to_string(at(row, column)) + ", model holds code " +
               std::to_string(screen.cell(row, column));
      }
    }
  }
  return "";
}

}  // namespace dorvane::testing
