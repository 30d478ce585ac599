// SPDX-License-Identifier: GPL-3.0-or-later
// The renderer checked by replay: the bytes for a change, fed into the replay terminal that
// shows the old frame, must give the new frame; nothing but glyphs, CUP, SGR 0, erase, cursor
// hiding and BEL may go out.
#include "devices/console/renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "devices/console/cp437.h"
#include "support/terminal_replay.h"

namespace dorvane {
namespace {

using testing::TerminalReplay;

// Feeds the renderer's bytes to the terminal; fails the test on anything the renderer may not
// send, above all a raw control byte, and on a sequence or character left unfinished.
void feed(TerminalReplay& terminal, const std::string& bytes) {
  ASSERT_TRUE(terminal.feed(bytes)) << terminal.fault();
  ASSERT_TRUE(terminal.idle()) << "a sequence or character left unfinished";
}

// The terminal shows the model's glyphs where it reaches, blanks elsewhere.
void expectShows(const TerminalReplay& terminal, const Frame& frame, TerminalSize size) {
  for (int row = 1; row <= size.rows; ++row) {
    for (int column = 1; column <= size.columns; ++column) {
      const bool inside = row <= Screen::rows && column <= Screen::columns;
      const std::string expected = inside ? std::string(cp437Glyph(frame.at(row, column))) : " ";
      ASSERT_EQ(terminal.glyphAt(row, column), expected) << "row " << row << " column " << column;
    }
  }
}

Text randomText(std::mt19937& random) {
  std::string bytes(random() % 90, ' ');
  for (char& byte : bytes) {
    // Mostly printable, sometimes any code at all, control codes included.
    byte = static_cast<char>(random() % 4 == 0 ? random() % 256 : 32 + random() % 95);
  }
  return Text(bytes);
}

TEST(RendererTest, ReplayedUpdatesRebuildTheModel) {
  for (TerminalSize size : {TerminalSize{25, 80}, TerminalSize{31, 100}, TerminalSize{25, 81}}) {
    SCOPED_TRACE(::testing::Message() << size.rows << "x" << size.columns);
    std::mt19937 random(size.rows * 1000 + size.columns);
    TerminalReplay terminal(size.rows, size.columns);
    feed(terminal, "previous contents of the terminal");
    Renderer renderer(size);
    Screen screen;
    for (int step = 0; step < 250; ++step) {
      switch (random() % 4) {
        case 0:
          screen.moveCursor(1 + random() % 25, 1 + random() % 80);
          break;
        case 1:
          screen.writeText(randomText(random));
          break;
        case 2:
          screen.writeLine(randomText(random));
          break;
        default:
          screen.writeText(Text(std::string(1, static_cast<char>(random() % 256))));
          break;
      }
      const int bells = screen.takeBells();
      const int bellsBefore = terminal.bells();
      feed(terminal, renderer.render(screen, bells));
      ASSERT_EQ(terminal.bells() - bellsBefore, bells);
      expectShows(terminal, Frame::of(screen), size);
      if (HasFatalFailure()) return;
    }
    EXPECT_FALSE(terminal.cursorShown());
  }
}

TEST(RendererTest, ResizeRepaintsTheWholeScreen) {
  Screen screen;
  screen.moveCursor(6, 23);
  screen.writeLine("Wynbel's Kenwood Dorvane");
  screen.moveCursor(25, 75);
  screen.writeText("corner");
  Renderer renderer({25, 80});
  TerminalReplay terminal(25, 80);
  feed(terminal, renderer.render(screen, 0));
  for (TerminalSize size : {TerminalSize{40, 120}, TerminalSize{25, 80}}) {
    terminal.resize(size.rows, size.columns);  // whatever was shown is gone
    renderer.resize(size);
    feed(terminal, renderer.render(screen, 0));
    expectShows(terminal, Frame::of(screen), size);
  }
}

// The text of a screen's row as the terminal shows it, trailing blanks removed.
std::string shownRow(const TerminalReplay& terminal, int row, int columns) {
  std::string text;
  for (int column = 1; column <= columns; ++column) text += terminal.glyphAt(row, column);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// A terminal too small for the screen shows one line saying so instead of a screen cut off, as
// long as it stays too small, whatever the model does; once big enough it shows the screen.
TEST(RendererTest, ATerminalTooSmallShowsOneLineSayingSo) {
  Screen screen;
  screen.moveCursor(6, 23);
  screen.writeLine("Wynbel's Kenwood Dorvane");
  Renderer renderer({25, 80});
  TerminalReplay terminal(25, 80);
  feed(terminal, renderer.render(screen, 0));
  const struct {
    TerminalSize size;
    const char* line;
  } rows[] = {
      {{24, 80}, "terminal 80x24 too small: dorvane needs 80x25"},
      {{25, 79}, "terminal 79x25 too small: dorvane needs 80x25"},
      {{15, 50}, "terminal 50x15 too small: dorvane needs 80x25"},
      {{10, 30}, "terminal 30x10 too small: dorv"},
      {{1, 1}, "t"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(tooSmallLine(row.size), row.line);
    terminal.resize(row.size.rows, row.size.columns);
    renderer.resize(row.size);
    feed(terminal, renderer.render(screen, 0));
    EXPECT_EQ(shownRow(terminal, 1, row.size.columns), row.line);
    for (int r = 2; r <= row.size.rows; ++r) EXPECT_EQ(shownRow(terminal, r, row.size.columns), "");
    // The model moves on; the line stands, and only the bells go out.
    screen.moveCursor(10, 32);
    screen.writeLine(row.size.rows % 2 == 0 ? "TRACK ON " : "TRACK OFF");
    EXPECT_EQ(renderer.render(screen, 0), "");
    EXPECT_EQ(renderer.render(screen, 2), "\a\a");
    EXPECT_FALSE(terminal.cursorShown());
  }
  terminal.resize(25, 80);
  renderer.resize({25, 80});
  feed(terminal, renderer.render(screen, 0));
  expectShows(terminal, Frame::of(screen), {25, 80});
}

TEST(RendererTest, EveryCodeGoesOutAsItsGlyph) {
  Frame all = Frame::blank();
  for (std::size_t index = 0; index < all.cells.size(); ++index) {
    all.cells[index] = static_cast<unsigned char>(index % 256);
  }
  const std::string bytes = frameDiff(Frame::blank(), all, {25, 80});
  TerminalReplay terminal(25, 80);
  feed(terminal, bytes);  // fails on any raw control byte, unknown sequence or C1 control
  expectShows(terminal, all, {25, 80});
  EXPECT_EQ(bytes.find('\a'), std::string::npos);

  const struct {
    unsigned char code;
    const char* glyph;
  } glyphs[] = {{1, "☺"},   {8, "◘"},   {13, "♪"},  {27, "←"},  {65, "A"},  {127, "⌂"},
                {128, "Ç"}, {176, "░"}, {219, "█"}, {224, "α"}, {254, "■"}, {0, " "}};
  for (const auto& row : glyphs) EXPECT_EQ(cp437Glyph(row.code), row.glyph) << int{row.code};
  EXPECT_EQ(cp437CodePoint(255), U'\u00A0');  // blank, a no-break space
  for (int code = 128; code < 256; ++code) {
    EXPECT_EQ(cp437FromCodePoint(cp437CodePoint(static_cast<unsigned char>(code))), code);
  }
}

TEST(RendererTest, ChangedCellsOnlyWithShortMoves) {
  Screen screen;
  screen.moveCursor(6, 23);
  screen.writeLine("Wynbel's Kenwood Dorvane");
  screen.moveCursor(24, 1);
  screen.writeLine("Alt-X> eXit    Space Bar> B Tracks A    O's show communication activity");
  screen.moveCursor(3, 34);
  screen.writeLine("O O O ");
  screen.moveCursor(14, 26);
  screen.writeLine("VFO-A> 14.195.000 mHz");
  Renderer renderer;
  renderer.render(screen, 0);

  EXPECT_EQ(renderer.render(screen, 0), "") << "nothing changed, nothing sent";

  // An FA reply whose last digit changed: the marks and the VFO A line are drawn again.
  screen.moveCursor(3, 34);
  screen.writeLine("O o O ");
  screen.moveCursor(14, 26);
  screen.writeLine("VFO-A> 14.195.001 mHz");
  const std::string update = renderer.render(screen, 0);
  EXPECT_EQ(update, "\x1b[3;36Ho\x1b[14;42H1");

  Frame full = Frame::blank();
  full.cells.fill('#');
  EXPECT_LT(update.size() * 50, fullRepaint(full, {}).size());

  // Nearby changes on one row: the cells between are rewritten rather than jumped over.
  screen.moveCursor(14, 26);
  screen.writeLine("VFO-A> 14.196.002 mHz");
  EXPECT_EQ(renderer.render(screen, 0), "\x1b[14;38H6.002");
}

TEST(RendererTest, TextFromTheRadioCannotReachTheTerminalRaw) {
  Screen screen;
  screen.writeText(
      "\x1b]0;title\a\x1b[2J\x1b[31m\x9b"
      "1m\x90"
      "q\x1b\\");
  Renderer renderer;
  const std::string bytes = renderer.render(screen, screen.takeBells());
  TerminalReplay terminal(25, 80);
  feed(terminal, bytes);
  expectShows(terminal, Frame::of(screen), {25, 80});
  EXPECT_EQ(terminal.bells(), 1);  // the BEL rings as byte 7 and does nothing else
  EXPECT_EQ(terminal.glyphAt(1, 1), "←");
}

}  // namespace
}  // namespace dorvane
