// SPDX-License-Identifier: GPL-3.0-or-later
// The console's writing rules on the Screen model: fit rule, column 81, line ends, scrolling of
// the text area, control codes, clearing and moveCursor's errors.
#include "devices/console/screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "devices/text/run_error.h"

namespace dorvane {
namespace {

// Runs the Screen model through tables of cases and compares the rows and the cursor position it
// ends with. A WritingCase drives a fresh Screen through its run function, so no case sees cells
// left by another. The MoveCase tables do the same for the codes that only move the cursor, first
// from ordinary columns and then from column 81. Rows and columns count from 1, and rowText reads
// the cells back as a string for comparison. Separate tests cover the bell count and the positions
// moveCursor refuses.
const Text kTitle = "Wynbel's Kenwood Dorvane";
const Text kHelpLine = "Alt-X> eXit    Space Bar> B Tracks A    O's show communication activity";

// Collects the cells of one row from left to right and drops the blanks at its end, so expected
// texts need no padding to 80 columns. Blanks before the text stay, which lets a case check the
// starting column as well.
std::string rowText(const Screen& screen, int row) {
  std::string text;
  for (int column = 1; column <= Screen::columns; ++column) {
    text.push_back(static_cast<char>(screen.cell(row, column)));
  }
  // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole string is
  // erased and the row reads as "".
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

Text code(unsigned char value) {
  return Text(std::string(1, static_cast<char>(value)));
}

std::string spaces(int count) {
  return std::string(static_cast<std::size_t>(count), ' ');
}

// One row of the table: run does the writing, rows lists the rows to compare by number, and row
// and column give the cursor position expected afterwards. Column 81 is a valid expectation; it
// means that column 80 has been filled and the line has not ended yet.
struct WritingCase {
  const char* name;
  std::function<void(Screen&)> run;
  std::map<int, std::string> rows;  // rows checked (trailing blanks removed); others unchecked
  int row;
  int column;
};

TEST(ScreenTest, WritingFollowsTheConsoleRules) {
  const std::string ten = "0123456789";
  const std::string eighty(80, 'x');
  const WritingCase cases[] = {
      {"help line scrolls the text area; row 25 stays",
       [](Screen& s) {
         // Row 25 is filled first to show that the scroll leaves it alone. The 71-character help
         // line fits on row 24, and its line end moves the text area up by one: the title goes
         // from row 6 to row 5, the help line from row 24 to row 23.
         s.moveCursor(25, 1);
         s.writeText("status");
         s.moveCursor(6, 23);
         s.writeLine(kTitle);
         s.moveCursor(24, 1);
         s.writeLine(kHelpLine);
       },
       {{5, spaces(22) + std::string(kTitle.view())},
        {6, ""},
        {23, std::string(kHelpLine.view())},
        {24, ""},
        {25, "status"}},
       24,
       1},
      {"writeLine on a middle row moves down without scrolling",
       [](Screen& s) {
         s.writeText("top");
         s.moveCursor(3, 34);
         s.writeLine("o o o ");
       },
       {{1, "top"}, {3, spaces(33) + "o o o"}},
       4,
       1},
      {"text longer than the room starts a new line first (column 75)",
       [&](Screen& s) {
         // Columns 75 to 80 have room for 6 characters and the text has 10, so none of it is split
         // off onto row 5. All of it goes to row 6 and the cursor stops in column 11.
         s.moveCursor(5, 75);
         s.writeText(Text(ten));
       },
       {{5, ""}, {6, ten}},
       6,
       11},
      {"text that fits exactly waits in column 81 (column 71)",
       [&](Screen& s) {
         s.moveCursor(5, 71);
         s.writeText(Text(ten));
       },
       {{5, spaces(70) + ten}, {6, ""}},
       5,
       81},
      {"a line end in column 81 moves down one row, not two",
       [&](Screen& s) {
         // The text leaves the position in column 81 of row 5. The line end uses up that waiting
         // wrap instead of adding to it, so the cursor lands on 6,1 and not on 7,1.
         s.moveCursor(5, 71);
         s.writeLine(Text(ten));
       },
       {{5, spaces(70) + ten}, {6, ""}},
       6,
       1},
      {"an empty text in column 81 changes nothing",
       [&](Screen& s) {
         s.moveCursor(5, 71);
         s.writeText(Text(ten));
         s.writeText("");
       },
       {{6, ""}},
       5,
       81},
      {"a one-character text in column 81 goes to the next row",
       [&](Screen& s) {
         // Column 81 has no room left, so even one character is too long: the line ends first and
         // "y" lands on 6,1.
         s.moveCursor(5, 71);
         s.writeText(Text(ten));
         s.writeText("y");
       },
       {{6, "y"}},
       6,
       2},
      {"a long text from column 1 runs on over the next row",
       [&](Screen& s) { s.writeText(Text(eighty + "abcde")); },
       {{1, eighty}, {2, "abcde"}},
       2,
       6},
      {"clearScreen then a 42-character line",
       [](Screen& s) {
         s.moveCursor(9, 9);
         s.writeText("old");
         s.clearScreen();
         s.writeLine(Text(std::string(42, 'L')));
       },
       {{1, std::string(42, 'L')}, {9, ""}},
       2,
       1},
      {"a line end on row 25 scrolls rows 1-24 and lands on row 24",
       [](Screen& s) {
         s.moveCursor(2, 1);
         s.writeText("second");
         s.moveCursor(25, 1);
         s.writeLine("bottom");
       },
       {{1, "second"}, {2, ""}, {25, "bottom"}},
       24,
       1},
      {"running past column 80 of row 24 scrolls",
       [&](Screen& s) {
         // The fit rule ends no line that is still in column 1, so the first 80 characters fill
         // row 24. The 81st then scrolls them to row 23 and is written at 24,1.
         s.moveCursor(24, 1);
         s.writeText(Text(eighty + "z"));
       },
       {{23, eighty}, {24, "z"}},
       24,
       2},
      {"7 rings the bell and fills no cell",
       [](Screen& s) { s.writeText("a\ab"); },
       {{1, "ab"}},
       1,
       3},
      {"9 tabs to the next stop",
       [](Screen& s) { s.writeText("a\tb\tc"); },
       {{1, "a" + spaces(7) + "b" + spaces(7) + "c"}},
       1,
       18},
      {"9 on a stop still writes a space",
       [](Screen& s) {
         // Tab stops are columns 9 and 17. The first tab fills only column 8, the second starts on
         // the stop at 9 and fills 9 to 16, so "b" lands in column 17.
         s.moveCursor(1, 8);
         s.writeText("\t\tb");
       },
       {{1, spaces(16) + "b"}},
       1,
       18},
      {"9 in column 81 starts the next row",
       [&](Screen& s) { s.writeText(Text(eighty + "\tb")); },
       {{1, eighty}, {2, spaces(8) + "b"}},
       2,
       10},
      {"10 and 13 end the line",
       [](Screen& s) { s.writeText("ab\ncd\ref"); },
       {{1, "ab"}, {2, "cd"}, {3, "ef"}},
       3,
       3},
      {"11 goes home",
       [](Screen& s) {
         s.moveCursor(5, 5);
         s.writeText("ab\vcd");
       },
       {{1, "cd"}, {5, "    ab"}},
       1,
       3},
      {"12 clears the screen",
       [](Screen& s) {
         s.moveCursor(5, 5);
         s.writeText("ab\fcd");
       },
       {{1, "cd"}, {5, ""}},
       1,
       3},
      {"8, 27 and other unlisted codes fill cells; 8 does not move back",
       [](Screen& s) { s.writeText(Text(std::string("a\bb\x1b\x01\x00z", 7))); },
       {{1, std::string("a\bb\x1b\x01\x00z", 7)}},
       1,
       8},
  };
  for (const WritingCase& test : cases) {
    SCOPED_TRACE(test.name);
    // A new screen for each case, since the expected positions count from an untouched cursor at
    // 1,1.
    Screen screen;
    test.run(screen);
    for (const auto& [row, text] : test.rows)
      EXPECT_EQ(rowText(screen, row), text) << "row " << row;
    EXPECT_EQ(screen.row(), test.row);
    EXPECT_EQ(screen.column(), test.column);
  }
}

// Taking the bells returns the number rung since the last call and sets it back to 0, so the
// second call finds none. The "x" between them does not break the count.
TEST(ScreenTest, BellsAreCountedUntilTaken) {
  Screen screen;
  screen.writeText("\a\ax\a");
  EXPECT_EQ(screen.takeBells(), 3);
  EXPECT_EQ(screen.takeBells(), 0);
}

struct MoveCase {
  unsigned char code;
  int row;
  int column;
  int expectedRow;
  int expectedColumn;
};

TEST(ScreenTest, CursorControlCodesMoveWithoutWriting) {
  // 28 moves right, 29 left, 30 up and 31 down. Right and left wrap between rows inside rows 1-24,
  // as in 1,80 to 2,1, but stop at 1,1 and 24,80. Row 25 is closed off: no code enters it from row
  // 24 or leaves it, so 29 at 25,1 stays there.
  const MoveCase cases[] = {
      {28, 3, 5, 3, 6},     {28, 1, 80, 2, 1},   {28, 23, 80, 24, 1}, {28, 24, 80, 24, 80},
      {28, 25, 80, 25, 80}, {29, 3, 5, 3, 4},    {29, 2, 1, 1, 80},   {29, 1, 1, 1, 1},
      {29, 25, 1, 25, 1},   {29, 24, 1, 23, 80}, {30, 5, 5, 4, 5},    {30, 1, 5, 1, 5},
      {30, 25, 5, 25, 5},   {31, 5, 5, 6, 5},    {31, 23, 5, 24, 5},  {31, 24, 5, 24, 5},
      {31, 25, 5, 25, 5},
  };
  for (const MoveCase& test : cases) {
    SCOPED_TRACE(testing::Message()
                 << "code " << int{test.code} << " at " << test.row << "," << test.column);
    Screen screen;
    screen.moveCursor(test.row, test.column);
    screen.writeText(code(test.code));
    EXPECT_EQ(screen.row(), test.expectedRow);
    EXPECT_EQ(screen.column(), test.expectedColumn);
    for (int row = 1; row <= Screen::rows; ++row) EXPECT_EQ(rowText(screen, row), "");
  }
}

TEST(ScreenTest, ControlCodesActFromColumn81) {
  // After a text fills column 80 the position waits in column 81; the moves start from there.
  const MoveCase cases[] = {
      {28, 5, 81, 6, 1},
      {29, 5, 81, 5, 80},
      {30, 5, 81, 4, 81},
      {31, 5, 81, 6, 81},
  };
  for (const MoveCase& test : cases) {
    SCOPED_TRACE(testing::Message() << "code " << int{test.code});
    Screen screen;
    // One text from column 1, so the fit rule does not end the line first.
    screen.moveCursor(test.row, 1);
    // moveCursor refuses column 81, so 80 characters are written to reach it. A code sent as a
    // text of its own would find no room there and start on the next row.
    screen.writeText(joinText(Text(std::string(80, 'x')), code(test.code)));
    EXPECT_EQ(screen.row(), test.expectedRow);
    EXPECT_EQ(screen.column(), test.expectedColumn);
  }
}

TEST(ScreenTest, MoveCursorAcceptsTheScreenAndRefusesTheRest) {
  Screen screen;
  for (auto [row, column] : {std::pair{25, 1}, {25, 80}, {1, 1}, {1, 80}}) {
    screen.moveCursor(row, column);
    EXPECT_EQ(screen.row(), row);
    EXPECT_EQ(screen.column(), column);
  }
  // Four characters from column 9 leave the cursor at 7,13, the position each refused move below
  // must keep.
  screen.moveCursor(7, 9);
  screen.writeText("kept");
  for (auto [row, column] : {std::pair{26, 1}, {0, 1}, {1, 0}, {1, 81}, {-1, -1}}) {
    SCOPED_TRACE(testing::Message() << row << "," << column);
    try {
      screen.moveCursor(row, column);
      // Reached only when moveCursor does not throw; without it a position wrongly accepted could
      // pass the try block unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const RunError& error) {
      EXPECT_EQ(error.number(), 5);
      EXPECT_EQ(error.message(), "Illegal function call");
    }
    EXPECT_EQ(screen.row(), 7);
    EXPECT_EQ(screen.column(), 13);
  }
  EXPECT_EQ(rowText(screen, 7), spaces(8) + "kept");
}

}  // namespace
}  // namespace dorvane
