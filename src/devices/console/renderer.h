// SPDX-License-Identifier: GPL-3.0-or-later
// Renderer: the bytes that bring a terminal from the frame it shows to the Screen model. Pure:
// no I/O; the console writes what it returns.
#pragma once

#include <array>
#include <string>

#include "devices/console/screen.h"
#include "devices/console/terminal_types.h"

namespace dorvane {

static_assert(TerminalSize{}.rows == Screen::rows && TerminalSize{}.columns == Screen::columns);

// The character codes of the 80x25 cells, as a terminal shows them or as the model holds them.
struct Frame {
  std::array<unsigned char, Screen::rows * Screen::columns> cells;

  static Frame blank();
  static Frame of(const Screen& screen);
  unsigned char at(int row, int column) const {
    return cells[(row - 1) * Screen::columns + column - 1];
  }
  friend bool operator==(const Frame&, const Frame&) = default;
};

// The bytes that turn a terminal of the given size showing `shown` into one showing `next`:
// only the visible cells that differ, each as its code page 437 glyph in UTF-8, reached with
// absolute cursor positioning (CUP) where the cursor is not already there. No byte of a cell
// goes out raw. Empty when nothing visible differs.
std::string frameDiff(const Frame& shown, const Frame& next, TerminalSize size);

// Bytes that repaint the whole terminal: normal colours (SGR 0), cursor hidden, erased, then the
// cells of `next` that are not blank.
std::string fullRepaint(const Frame& next, TerminalSize size);

// Whether a terminal of this size is too small for the screen, which it then does not show.
bool tooSmall(TerminalSize size);
// The one line a terminal too small for the screen shows in its place, cut to its width.
std::string tooSmallLine(TerminalSize size);

// Keeps the frame the terminal shows and turns each new model state into the bytes for it. A
// terminal too small for the screen shows only tooSmallLine, on its top row, until it is resized.
class Renderer {
 public:
  explicit Renderer(TerminalSize size = {}) : size_(size) {}

  // A new terminal size; the next render repaints everything.
  void resize(TerminalSize size);
  // The terminal's contents are unknown (taken over, resumed); the next render repaints.
  void invalidate() { valid_ = false; }
  // From now on a terminal too small shows the part of the screen that fits, as the last frame
  // of a run does (the error line, or the blank screen after Alt-X); the next render repaints.
  void showWhatFits() {
    whatFits_ = true;
    valid_ = false;
  }
  TerminalSize size() const { return size_; }

  // The bytes that show `screen` on the terminal, preceded by one BEL (byte 7) per bell; the
  // terminal is then taken to show the screen.
  std::string render(const Screen& screen, int bells);

 private:
  TerminalSize size_;
  Frame shown_ = Frame::blank();
  bool valid_ = false;
  bool whatFits_ = false;
};

}  // namespace dorvane
