// The renderer checked by replay: the bytes for a change, fed into a small terminal emulator
// that shows the old frame, must give the new frame; nothing but glyphs, CUP, SGR 0, erase,
// cursor hiding and BEL may go out.
#include "devices/console/renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "devices/console/cp437.h"

namespace dorvane {
namespace {

// A VT100-like screen that understands exactly what the renderer may send and fails the test
// on anything else, above all on a raw control byte.
class Emulator {
 public:
  Emulator(int rows, int columns) { resize(rows, columns); }

  void resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    cells_.assign(static_cast<std::size_t>(rows * columns), " ");
    row_ = column_ = 1;
    wrapPending_ = false;
  }

  void feed(const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      const auto byte = static_cast<unsigned char>(bytes[at]);
      if (byte == 0x1b) {
        at = escape(bytes, at);
      } else if (byte == 7) {
        ++bells_;
        ++at;
      } else if (byte < 0x20 || byte == 0x7f) {
        ADD_FAILURE() << "raw control byte " << int{byte} << " at " << at;
        ++at;
      } else {
        at = glyph(bytes, at);
      }
    }
  }

  const std::string& cell(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
  }
  int bells() const { return bells_; }
  bool cursorHidden() const { return cursorHidden_; }

 private:
  std::size_t escape(const std::string& bytes, std::size_t at) {
    std::size_t end = at + 1;
    if (end >= bytes.size() || bytes[end] != '[') {
      ADD_FAILURE() << "ESC not followed by [ at " << at;
      return end;
    }
    ++end;
    while (end < bytes.size() &&
           (bytes[end] == '?' || bytes[end] == ';' || (bytes[end] >= '0' && bytes[end] <= '9'))) {
      ++end;
    }
    if (end >= bytes.size()) {
      ADD_FAILURE() << "unfinished sequence at " << at;
      return end;
    }
    const std::string parameters = bytes.substr(at + 2, end - at - 2);
    const char final = bytes[end];
    if (final == 'H') {
      int row = 1;
      int column = 1;
      if (!parameters.empty()) {
        const auto semicolon = parameters.find(';');
        row = std::stoi(parameters.substr(0, semicolon));
        if (semicolon != std::string::npos) column = std::stoi(parameters.substr(semicolon + 1));
      }
      row_ = std::clamp(row, 1, rows_);
      column_ = std::clamp(column, 1, columns_);
      wrapPending_ = false;
    } else if (final == 'J' && parameters == "2") {
      cells_.assign(cells_.size(), " ");
    } else if (final == 'm' && (parameters.empty() || parameters == "0")) {
    } else if (final == 'l' && parameters == "?25") {
      cursorHidden_ = true;
    } else {
      ADD_FAILURE() << "unexpected sequence ESC [" << parameters << final;
    }
    return end + 1;
  }

  std::size_t glyph(const std::string& bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::string text = bytes.substr(at, length);
    char32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t index = 1; index < text.size(); ++index) {
      codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[index]) & 0x3F);
    }
    if (codePoint >= 0x80 && codePoint < 0xA0) ADD_FAILURE() << "C1 control sent at " << at;
    if (wrapPending_) {
      wrapPending_ = false;
      column_ = 1;
      if (row_ < rows_)
        ++row_;
      else
        scroll();
    }
    cells_[static_cast<std::size_t>((row_ - 1) * columns_ + column_ - 1)] = text;
    if (column_ == columns_)
      wrapPending_ = true;
    else
      ++column_;
    return at + length;
  }

  void scroll() {
    cells_.erase(cells_.begin(), cells_.begin() + columns_);
    cells_.insert(cells_.end(), static_cast<std::size_t>(columns_), " ");
  }

  int rows_ = 0;
  int columns_ = 0;
  std::vector<std::string> cells_;
  int row_ = 1;
  int column_ = 1;
  bool wrapPending_ = false;
  bool cursorHidden_ = false;
  int bells_ = 0;
};

// The emulator shows the model's glyphs where the terminal reaches, blanks elsewhere.
void expectShows(const Emulator& emulator, const Frame& frame, TerminalSize size) {
  for (int row = 1; row <= size.rows; ++row) {
    for (int column = 1; column <= size.columns; ++column) {
      const bool inside = row <= Screen::rows && column <= Screen::columns;
      const std::string expected = inside ? std::string(cp437Glyph(frame.at(row, column))) : " ";
      ASSERT_EQ(emulator.cell(row, column), expected) << "row " << row << " column " << column;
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
  for (TerminalSize size : {TerminalSize{25, 80}, TerminalSize{31, 100}, TerminalSize{20, 60}}) {
    SCOPED_TRACE(testing::Message() << size.rows << "x" << size.columns);
    std::mt19937 random(size.rows * 1000 + size.columns);
    Emulator emulator(size.rows, size.columns);
    emulator.feed("previous contents of the terminal");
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
      const int bellsBefore = emulator.bells();
      emulator.feed(renderer.render(screen, bells));
      ASSERT_EQ(emulator.bells() - bellsBefore, bells);
      expectShows(emulator, Frame::of(screen), size);
      if (HasFatalFailure()) return;
    }
    EXPECT_TRUE(emulator.cursorHidden());
  }
}

TEST(RendererTest, ResizeRepaintsTheWholeScreen) {
  Screen screen;
  screen.moveCursor(6, 23);
  screen.writeLine("Wynbel's Kenwood Dorvane");
  screen.moveCursor(25, 75);
  screen.writeText("corner");
  Renderer renderer({25, 80});
  Emulator emulator(25, 80);
  emulator.feed(renderer.render(screen, 0));
  for (TerminalSize size : {TerminalSize{10, 30}, TerminalSize{40, 120}, TerminalSize{25, 80}}) {
    emulator.resize(size.rows, size.columns);  // whatever was shown is gone
    renderer.resize(size);
    emulator.feed(renderer.render(screen, 0));
    expectShows(emulator, Frame::of(screen), size);
  }
}

TEST(RendererTest, EveryCodeGoesOutAsItsGlyph) {
  Frame all = Frame::blank();
  for (std::size_t index = 0; index < all.cells.size(); ++index) {
    all.cells[index] = static_cast<unsigned char>(index % 256);
  }
  const std::string bytes = frameDiff(Frame::blank(), all, {25, 80});
  Emulator emulator(25, 80);
  emulator.feed(bytes);  // fails on any raw control byte, unknown sequence or C1 control
  expectShows(emulator, all, {25, 80});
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
  Emulator emulator(25, 80);
  emulator.feed(bytes);
  expectShows(emulator, Frame::of(screen), {25, 80});
  EXPECT_EQ(emulator.bells(), 1);  // the BEL rings as byte 7 and does nothing else
  EXPECT_EQ(emulator.cell(1, 1), "←");
}

}  // namespace
}  // namespace dorvane
