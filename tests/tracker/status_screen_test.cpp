// SPDX-License-Identifier: GPL-3.0-or-later
// The status screen drawn from the core: what each reply taken and each key put on the screen
// model (a console writing to /dev/null), the core fed as the poll loop feeds it.
#include "tracker/status_screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "core_run.h"
#include "devices/console/console.h"
#include "support/gtest/tracker_fixture.h"
#include "support/replies.h"
#include "support/test_files.h"

namespace dorvane {
namespace {

using namespace std::chrono_literals;
using testing::at;
using testing::infoReply;
using testing::screenRow;
using testing::trimmedRow;

// Writes the drawings as the poll loop does.
void paint(Console& console, const Drawings& drawings) {
  // Each drawing needs at least one piece, since back() is read without a check. All pieces but
  // the last go out with writeText, and the last with writeLine, whose line end takes the cursor
  // to column 1 of the row below. Writing piece + 1 < size keeps the unsigned size from being
  // decremented.
  for (const Drawing& drawing : drawings) {
    console.moveCursor(drawing.row, drawing.column);
    for (std::size_t piece = 0; piece + 1 < drawing.pieces.size(); ++piece) {
      console.writeText(drawing.pieces[piece]);
    }
    console.writeLine(drawing.pieces.back());
  }
}

// Holds a real Console whose screen model can be read back, with a core run feeding it. Rows and
// columns count from 1, and at(32, text) stands for 31 blanks and then the text. Nothing here
// paints the title or the help line, so no scroll shifts the rows the tests read.
class StatusScreenTest : public ::testing::Test {
 protected:
  // The run started (one of each query in flight) on a cleared screen; from then on every event's
  // redraw is drawn.
  StatusScreenTest() {
    console.clearScreen();
    run.start();
    // Set only after start(), so what the start itself would redraw is not painted: the screen
    // stays blank until a test's first event.
    run.onActions = [this](const Actions& actions) {
      Drawings drawings;
      drawChanges(drawings, run.core, actions.redraw);
      paint(console, drawings);
    };
  }
  ~StatusScreenTest() override {
    // The body runs before the members are destroyed, so the console is restored while both its
    // descriptors are still open.
    console.restoreConsole();
    close(input);
    close(output);
  }
  // The reply taken and drawn, as the poll loop does with each, and the next turn's queries sent.
  void show(const std::string& reply) { run.fromRadio(reply); }
  const Screen& screen() const { return console.screen(); }

  // The order of the members matters: the descriptors are opened before the console that is built
  // from them.
  int input = open("/dev/null", O_RDONLY);
  int output = open("/dev/null", O_WRONLY);
  Console console{input, output};
  testing::CoreRun run{{4800, "/dev/ttyUSB0", 0}};
};

// One IF reply with the rows it must give. The last two arguments of infoReply are the selection
// digit, which names what is on display, and the split digit.
struct InfoCase {
  const char* name;
  std::string reply;
  std::string displayRow;  // row 12, trailing blanks trimmed
  std::string splitRow;    // row 8
};

// StatusScreenTest is already a gtest Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class InfoReplyTest : public StatusScreenTest, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(InfoReplyTest, DrawsDisplayLineAndSplitState) {
  show(GetParam().reply);
  EXPECT_EQ(trimmedRow(screen(), 12), GetParam().displayRow);
  EXPECT_EQ(trimmedRow(screen(), 8), GetParam().splitRow);
  // The marks stand in the order IF, FA, FB: a small "o" for the query just answered, a capital
  // for one still outstanding.
  EXPECT_EQ(trimmedRow(screen(), 3), at(34, "o O O"));
}

// The name takes six columns: " VFO-A" has a leading blank where "MEMORY" fills them all, so the
// text after it lines up.
const std::string kFullLine = " VFO-A on Display> 14.195.000 mHz";
const std::string kSplitOff = at(32, "SPLIT OFF");

// Only the last eight of the eleven frequency digits are shown, so 00144200000 reads 44.200.000. A
// selection letter reads as 0 and so as VFO-A, while the digit 5 has no name and the line starts
// at "on". Split shows ON for '1'; '0', '2', a blank or a reply too short to hold the digit give
// OFF.
INSTANTIATE_TEST_SUITE_P(
    Replies, InfoReplyTest,
    ::testing::Values(
        InfoCase{"VfoA", infoReply(14'195'000, '0', '0'), at(14, kFullLine), kSplitOff},
        InfoCase{"VfoB", infoReply(7'040'000, '1', '0'),
                 at(14, " VFO-B on Display> 07.040.000 mHz"), kSplitOff},
        InfoCase{"Memory", infoReply(3'573'000, '2', '1'),
                 at(14, "MEMORY on Display> 03.573.000 mHz"), at(32, "SPLIT ON")},
        InfoCase{"DigitWithoutName", infoReply(14'195'000, '5', '0'),
                 at(14, "on Display> 14.195.000 mHz"), kSplitOff},
        InfoCase{"LetterReadsAsZero", infoReply(14'195'000, 'x', '2'), at(14, kFullLine),
                 kSplitOff},
        InfoCase{"BlankSplitDigit", infoReply(14'195'000, '0', ' '), at(14, kFullLine), kSplitOff},
        InfoCase{"ShortReply", "IF00014195000;", at(14, kFullLine), kSplitOff},
        InfoCase{"Over100MHz", infoReply(144'200'000, '0', '0'),
                 at(14, " VFO-A on Display> 44.200.000 mHz"), kSplitOff}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatusScreenTest, ShorterDisplayLineLeavesTheTailOfThePreviousOne) {
  show(infoReply(14'195'000, '0', '0'));
  show(infoReply(14'195'000, '3', '0'));
  // The full line is 33 characters. The one without a name is 26 and a closing blank, so it covers
  // 27 and the last six, "00 mHz", stay from the line before.
  EXPECT_EQ(trimmedRow(screen(), 12), at(14, "on Display> 14.195.000 mHz 00 mHz"));
}

// A '%' in the selection digit makes the whole reply count as lost: the IF query stays outstanding
// at 1, neither answered nor doubled by another. The marks are still drawn, all three capital, but
// no row takes anything from the reply, not even the split digit, which is good in itself.
TEST_F(StatusScreenTest, PercentSelectionDigitIsNeitherStoredNorShown) {
  show(infoReply(14'195'000, '%', '1'));
  EXPECT_EQ(run.core.report().lastInfo(), Text(""));
  EXPECT_EQ(run.core.book().outstanding(kQueryIF), 1u);
  EXPECT_EQ(trimmedRow(screen(), 3), at(34, "O O O"));
  EXPECT_EQ(trimmedRow(screen(), 12), "");
  EXPECT_EQ(trimmedRow(screen(), 8), "");
}

// A VFO reply with the row it belongs to, 14 for A and 16 for B.
struct VfoCase {
  const char* name;
  std::string reply;
  int row;
  std::string line;  // trimmed row
};

class VfoReplyTest : public StatusScreenTest, public ::testing::WithParamInterface<VfoCase> {};

TEST_P(VfoReplyTest, DrawsTheVfoLine) {
  show(GetParam().reply);
  EXPECT_EQ(trimmedRow(screen(), GetParam().row), GetParam().line);
}

// The frequency is cut out by position, not parsed: of the eleven characters "abcdefghijk" the
// first three are dropped and the rest grouped as de.fgh.ijk. Where a reply is too short the
// groups are empty and only the two dots remain, as for "FA1;".
INSTANTIATE_TEST_SUITE_P(
    Replies, VfoReplyTest,
    ::testing::Values(VfoCase{"VfoA", "FA00014195000;", 14, at(26, "VFO-A> 14.195.000 mHz")},
                      VfoCase{"VfoB", "FB00014200000;", 16, at(26, "VFO-B> 14.200.000 mHz")},
                      VfoCase{"Over100MHz", "FA00144200000;", 14, at(26, "VFO-A> 44.200.000 mHz")},
                      VfoCase{"Short", "FA1;", 14, at(26, "VFO-A> .. mHz")},
                      VfoCase{"NonDigitsShownAsReceived", "FBabcdefghijk;", 16,
                              at(26, "VFO-B> de.fgh.ijk mHz")},
                      VfoCase{"TailBehindStrayCharacters", "\r\nFB00014190000;", 16,
                              at(26, "VFO-B> 14.190.000 mHz")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatusScreenTest, InfoTailBehindStrayCharactersIsShown) {
  show("\xff\x7f" + infoReply(14'195'000));
  EXPECT_EQ(trimmedRow(screen(), 12), at(14, kFullLine));
}

// Drawn with the reply's lines, after its answer is counted: right after an FA reply the FA mark
// shows "o"; the query sent again shows at the next reply.
TEST_F(StatusScreenTest, MarksAreRedrawnBeforeTheHandlersLine) {
  show("FA00014195000;");
  EXPECT_EQ(trimmedRow(screen(), 3), at(34, "O o O"));
  show("FB00014200000;");
  EXPECT_EQ(trimmedRow(screen(), 3), at(34, "O O o"));
}

TEST_F(StatusScreenTest, ShortVfoLineLeavesTheTailOfThePreviousOne) {
  show("FB00014200000;");
  show("FB12;");
  // The full line has 21 characters and the short one 13, so the last eight, ".000 mHz", are left
  // standing. Unlike the offset and guest rows, a VFO row is not blanked to its end.
  EXPECT_EQ(trimmedRow(screen(), 16), at(26, "VFO-B> .. mHz.000 mHz"));
}

TEST_F(StatusScreenTest, RepliesOfOtherTypesDrawNothing) {
  for (const char* reply :
       {"fa00014195000;", "if00014195000;", "fb00014200000;", "PS1;", "?;;;", "\nFA0001419500;"}) {
    show(reply);
  }
  // Each ends a turn, which draws the marks; more than three in a row give the reason.
  EXPECT_EQ(trimmedRow(screen(), 3), at(34, "O O O"));
  // The loop stops at row 17 because six unusable replies in a row put the reason on rows 18 and
  // 19.
  for (int row = 4; row <= 17; ++row) EXPECT_EQ(trimmedRow(screen(), row), "") << row;
}

// VFO lines pass control characters through to the console as received. The literals are split
// after the escape because a hex escape takes in every hex digit that follows: "\x0c4195000" would
// be a single character.
TEST_F(StatusScreenTest, ControlCharactersInARepliesActOnTheScreen) {
  // Code 12 inside the frequency clears the screen when written; code 8 is shown as a symbol.
  show(std::string("FB000\x0c") + "4195000;");
  // Code 12 is the first of the eight characters shown, so it is written after "VFO-B> ". It wipes
  // that and sends the cursor home, and the rest of the line lands at the start of row 1.
  EXPECT_EQ(trimmedRow(screen(), 1), "4.195.000 mHz");
  EXPECT_EQ(trimmedRow(screen(), 16), "");
  show(std::string("FA000\x08") + "4195000;");
  // "VFO-A> " takes columns 26 to 32, so the first character of the frequency stands in column 33.
  EXPECT_EQ(screen().cell(14, 33), 8);
  EXPECT_EQ(trimmedRow(screen(), 14), at(26,
                                         "VFO-A> \x08"
                                         "4.195.000 mHz"));
}

TEST_F(StatusScreenTest, FullVfoLinesEndWhereTheLayoutSays) {
  show("FA00014195000;");
  Drawings drawings;
  // Row 14 is drawn again on its own, so that the cursor checked below is where this line left it
  // and not another drawing of the same event.
  drawChanges(drawings, run.core, {.vfoA = true});
  paint(console, drawings);
  EXPECT_EQ(screenRow(screen(), 14).substr(25, 21), "VFO-A> 14.195.000 mHz");
  EXPECT_EQ(screen().row(), 15);
  EXPECT_EQ(screen().column(), 1);
}

TEST_F(StatusScreenTest, TrackingStateStandsOnRowTenWithTheCursorBelowIt) {
  show("FA00014250000;");
  show("FB00014180000;");
  Drawings drawings;
  // The space bar turns tracking on only with both VFOs known here, hence the two replies first;
  // the assertion stops the test if it did not.
  run.key(" ");
  ASSERT_TRUE(run.core.tracking().on());
  // Only the state is asked for, so the cursor ends below row 10 and not below some other row of
  // the key's redraw.
  drawChanges(drawings, run.core, {.tracking = true});
  paint(console, drawings);
  EXPECT_EQ(trimmedRow(screen(), 10), std::string(31, ' ') + "TRACK ON");
  EXPECT_EQ(screen().row(), 11);
  EXPECT_EQ(screen().column(), 1);
  run.key(" ");
  EXPECT_EQ(trimmedRow(screen(), 10), std::string(31, ' ') + "TRACK OFF");
}

// The help line's line end on row 24 scrolls the screen up by one.
TEST_F(StatusScreenTest, TitleAndHelpLineStandWhereTheLayoutSaysAfterTheScroll) {
  console.clearScreen();
  // The scroll moves up whatever is already painted, so the help line written on row 24 is read on
  // row 23.
  paint(console, titleAndHelp());
  EXPECT_EQ(trimmedRow(screen(), 5), at(23, "Wynbel's Kenwood Dorvane"));
  EXPECT_EQ(trimmedRow(screen(), 23),
            "Alt-X> eXit    Space Bar> B Tracks A    O's show communication activity");
}

// The sign turns over between the number and the text: an offset of -5000 means B is 5 kHz above A
// and reads "B = A + 5.000 kHz".
struct OffsetCase {
  const char* name;
  float offset;  // VFO A minus VFO B
  std::string text;
};

class OffsetTextTest : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(OffsetTextTest, ReadsAsVfoBAboveOrBelowVfoAInKilohertz) {
  const Text text = offsetText(GetParam().offset);
  EXPECT_EQ(text, Text(GetParam().text));
  // The bound is checked on the longest texts too, those of the two eleven-digit offsets.
  EXPECT_LE(text.length(), kOffsetWidth);
}

// The largest offsets read 99999997.952 because a float has 24 significant bits: near 10^11 its
// values lie 8192 apart, and 99999999999 rounds to 99999997952. Negative zero must read as plain
// "B = A", with no sign.
INSTANTIATE_TEST_SUITE_P(
    Offsets, OffsetTextTest,
    ::testing::Values(OffsetCase{"Above", -5000, "B = A + 5.000 kHz"},
                      OffsetCase{"Below", 1250, "B = A - 1.250 kHz"},
                      OffsetCase{"Zero", 0, "B = A"}, OffsetCase{"NegativeZero", -0.0f, "B = A"},
                      OffsetCase{"SubKilohertzAbove", -100, "B = A + 0.100 kHz"},
                      OffsetCase{"SubKilohertzBelow", 7, "B = A - 0.007 kHz"},
                      OffsetCase{"ToTheHertz", -70001, "B = A + 70.001 kHz"},
                      OffsetCase{"Megahertz", 126661000, "B = A - 126661.000 kHz"},
                      OffsetCase{"LargestBelow", 99999999999.0f, "B = A - 99999997.952 kHz"},
                      OffsetCase{"LargestAbove", -99999999999.0f, "B = A + 99999997.952 kHz"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatusScreenTest, OffsetStandsBelowTheTrackingStateWhileTrackingIsOn) {
  show("FA00140000000;");
  show("FB00013339000;");  // 126.661 MHz below
  // A digit key sets the offset in kilohertz and also turns tracking on, which is why the first
  // space further down turns it off.
  run.key("5");
  EXPECT_EQ(trimmedRow(screen(), 11), at(32, "B = A + 5.000 kHz"));
  run.key(">");
  EXPECT_EQ(trimmedRow(screen(), 11), at(32, "B = A + 5.100 kHz"));
  run.key(" ");
  run.key(" ");
  // Off and on again, the offset is taken anew from the VFOs as last reported, 140.000 - 13.339 =
  // 126.661 MHz, and the 5.100 kHz set by key is forgotten.
  EXPECT_EQ(trimmedRow(screen(), 11), at(32, "B = A - 126661.000 kHz"));
  run.key("0");
  // The shorter text must leave nothing of the long one before it, so the rest of the field is
  // blanked.
  EXPECT_EQ(trimmedRow(screen(), 11), at(32, "B = A"));
  run.key(" ");
  EXPECT_EQ(trimmedRow(screen(), 11), "");
  EXPECT_EQ(screenRow(screen(), 11), std::string(80, ' '));
}

// The mode and transmit characters are put into an otherwise ordinary IF reply, at positions 29
// and 28, just ahead of the selection digit at 30.
struct ModeCase {
  const char* name;
  char mode;
  char transmit;
  std::string row;  // row 9, trimmed
};

class ModeTest : public StatusScreenTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeTest, ModeAndTransmitMarkStandBelowTheSplitState) {
  std::string reply = infoReply(14'195'000);
  reply[28] = GetParam().transmit;
  reply[29] = GetParam().mode;
  show(reply);
  EXPECT_EQ(trimmedRow(screen(), 9), GetParam().row);
  EXPECT_EQ(trimmedRow(screen(), 8), kSplitOff);
}

// The mode name is padded to six characters, so "TX" stands in column 38 whatever the name, and
// even with none. Only '1' counts as transmitting. A control character is shown as "?", since
// written as it is, code 12 would clear the screen.
INSTANTIATE_TEST_SUITE_P(
    Modes, ModeTest,
    ::testing::Values(
        ModeCase{"Lsb", '1', '0', at(32, "LSB")},
        ModeCase{"UsbTransmitting", '2', '1', at(32, "USB   TX")},
        ModeCase{"Cw", '3', '0', at(32, "CW")}, ModeCase{"Fm", '4', '0', at(32, "FM")},
        ModeCase{"Am", '5', '1', at(32, "AM    TX")}, ModeCase{"Fsk", '6', '0', at(32, "FSK")},
        ModeCase{"CwReverse", '7', '0', at(32, "CW-R")},
        ModeCase{"FskReverse", '9', '1', at(32, "FSK-R TX")},
        // A digit outside the table of modes shows no mode; another character shows as itself.
        ModeCase{"DigitWithoutName", '8', '0', ""}, ModeCase{"ZeroDigit", '0', '0', ""},
        ModeCase{"ZeroDigitTransmitting", '0', '1', at(32, "      TX")},
        ModeCase{"Letter", 'D', '0', at(32, "D")},
        ModeCase{"ControlCharacter", '\x0c', '0', at(32, "?")},
        ModeCase{"TransmitOtherThanOne", '2', '2', at(32, "USB")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatusScreenTest, ModeAndTransmitMarkAreDrawnWhenTheyChange) {
  std::string reply = infoReply(14'195'000);
  reply[29] = '3';
  show(reply);
  ASSERT_EQ(trimmedRow(screen(), 9), at(32, "CW"));
  reply[28] = '1';
  show(reply);
  EXPECT_EQ(trimmedRow(screen(), 9), at(32, "CW    TX"));
  reply[28] = '0';
  reply[29] = '9';
  show(reply);
  // The longer name also has to blank the "TX" that stood behind "CW".
  EXPECT_EQ(trimmedRow(screen(), 9), at(32, "FSK-R"));
  // Unchanged, the row is not drawn again: what stands there stays.
  console.moveCursor(9, 32);
  // The star overwrites the F of "FSK-R" behind the core's back. A redraw of the row would put the
  // F back, so the star shows whether one took place.
  console.writeText("*");
  // Position 10 is the hundreds digit of the frequency: 14.195.000 becomes 14.195.700.
  reply[10] = '7';  // another frequency, the same mode
  show(reply);
  EXPECT_EQ(trimmedRow(screen(), 9), at(32, "*SK-R"));
  // An IF reply too short to hold the mode leaves it as it was.
  show("IF00014195000;");
  EXPECT_EQ(run.core.report().mode(), '9');
  EXPECT_EQ(trimmedRow(screen(), 9), at(32, "*SK-R"));
}

// While a guest keeps the transmitter keyed, row 9 shows "TX" and the seconds keyed, and once the
// client that keyed it has gone that too, with the limit; unkeyed, the row is as described, what
// stood beyond it blanked.
TEST_F(StatusScreenTest, TheModeRowShowsTheSecondsKeyedAndAClientGone) {
  show(infoReply(14'195'000));
  run.guestCommands("TX;", "rigctl client 1");
  EXPECT_EQ(trimmedRow(screen(), 9), at(32, "USB   TX 0 s"));
  // No reply comes in all this time; the seconds keyed go on counting on the clock alone.
  run.pass(37s, 1s);
  EXPECT_EQ(trimmedRow(screen(), 9), at(32, "USB   TX 37 s"));
  run.keyerGone(true);
  EXPECT_EQ(trimmedRow(screen(), 9), at(32, "USB   TX 37 s (client gone; limit 180 s)"));
  run.pass(1s);
  EXPECT_EQ(trimmedRow(screen(), 9), at(32, "USB   TX 38 s (client gone; limit 180 s)"));
  // Another client may unkey what the first one keyed; the row does not wait for the one that has
  // gone.
  run.guestCommands("RX;", "rigctl client 2");
  EXPECT_EQ(trimmedRow(screen(), 9), at(32, "USB"));
  // at(32, "USB") is 34 characters long, which leaves 46 blanks up to column 80. The longest text
  // before it had 40 characters and reached column 71.
  EXPECT_EQ(screenRow(screen(), 9), at(32, "USB") + std::string(80 - 34, ' '));
}

TEST(StatusScreenModeRow, SaysWhenThereIsNoLimit) {
  // The descriptors are opened outside the inner block and closed after it, so the console is gone
  // before they are closed.
  const int input = open("/dev/null", O_RDONLY);
  const int output = open("/dev/null", O_WRONLY);
  {
    Console console{input, output};
    console.clearScreen();
    // A limit of zero seconds means none. The fixture's run leaves the value out and gets 180 s.
    testing::CoreRun run{{4800, "/dev/ttyS0", 0, std::chrono::seconds(0)}};
    run.onActions = [&](const Actions& actions) {
      Drawings drawings;
      drawChanges(drawings, run.core, actions.redraw);
      paint(console, drawings);
    };
    run.start();
    run.guestCommands("TX;", "rigctl client 1");
    run.keyerGone(true);
    run.pass(4000s, 500s);
    // No IF reply has come, so the mode is unknown and its six columns stay blank ahead of "TX".
    // The 4000 s are far past the 180 s that hold when no limit is given.
    EXPECT_EQ(trimmedRow(console.screen(), 9), at(32, "      TX 4000 s (client gone; no limit)"));
    console.restoreConsole();
  }
  close(input);
  close(output);
}

// The mode is known from IF replies alone, so VFO replies must not bring up the row.
TEST_F(StatusScreenTest, NoModeRowBeforeAnIfReply) {
  show("FA00014195000;");
  show("FB00014195000;");
  EXPECT_EQ(trimmedRow(screen(), 9), "");
}

// What the line has been through, and the two lines expected: what is wrong, then what to try.
// Both are empty when there is nothing to report.
struct ReasonCase {
  const char* name;
  int silentSeconds;
  bool heardLately;  // characters still come
  int malformed;
  int refused;
  std::string first;
  std::string second;
};

class ReasonTest : public ::testing::TestWithParam<ReasonCase> {};

// The line's health after the row's replies, and the reason it gives at `silentSeconds` since
// the last reply.
TEST_P(ReasonTest, SaysWhatIsWrongAndWhatToTry) {
  const ReasonCase& row = GetParam();
  using Clock = std::chrono::steady_clock;
  // The clock's epoch serves as the start; only the distance from it to now matters.
  const Clock::time_point start;
  const Clock::time_point now = start + std::chrono::seconds(row.silentSeconds);
  LineHealth health;
  health.start(start);
  for (int i = 0; i < row.malformed; ++i) health.decoded(false, false);
  for (int i = 0; i < row.refused; ++i) health.refused();
  // Characters heard are not a reply: they do not end the silence by themselves, but they let a
  // run of refused or malformed replies be given as the reason instead.
  if (row.heardLately) health.heard(now);
  // Comes after the counts and the characters heard, so that the reason is worked out from all of
  // them at this moment.
  health.updateReason(now);
  const auto lines = reasonLines(health.reason(), "/dev/ttyUSB0", 4800);
  EXPECT_EQ(lines[0], Text(row.first));
  EXPECT_EQ(lines[1], Text(row.second));
}

const std::string kProbe = " dorvane --probe /dev/ttyUSB0";
const std::string kSilent = "is the radio on, at 4800 bit/s?" + kProbe;
const std::string kRefused = "does the radio take IF, FA and FB?" + kProbe;
const std::string kMalformed = "is the radio set to 4800 bit/s, the cable sound?" + kProbe;

// Silence is told from 3 s on, and a run of refused or malformed replies from the fourth, so 2 s
// with three of each gives nothing. With no characters coming, silence goes ahead of both runs,
// even nine of each. While characters do come, a long enough run is told instead, refusals before
// malformed replies: 5 malformed and 4 refused give the refusals.
INSTANTIATE_TEST_SUITE_P(
    Reasons, ReasonTest,
    ::testing::Values(
        ReasonCase{"AllWell", 2, true, 3, 3, "", ""},
        ReasonCase{"Silent", 3, false, 0, 0, "no reply for 3 s from /dev/ttyUSB0 at 4800 bit/s",
                   kSilent},
        ReasonCase{"SilentLonger", 75, false, 0, 0,
                   "no reply for 75 s from /dev/ttyUSB0 at 4800 bit/s", kSilent},
        // Characters without a reply among them (another speed's garble): no reply.
        ReasonCase{"CharactersButNoReply", 4, true, 0, 0,
                   "no reply for 4 s from /dev/ttyUSB0 at 4800 bit/s", kSilent},
        ReasonCase{"SilentAfterMalformed", 4, false, 9, 9,
                   "no reply for 4 s from /dev/ttyUSB0 at 4800 bit/s", kSilent},
        ReasonCase{"Refused", 0, true, 0, 4,
                   "4 replies in a row refused (?;) on /dev/ttyUSB0 at 4800 bit/s", kRefused},
        ReasonCase{"RefusedForLong", 12, true, 0, 40,
                   "40 replies in a row refused (?;) on /dev/ttyUSB0 at 4800 bit/s", kRefused},
        ReasonCase{"RefusedBeforeMalformed", 0, true, 5, 4,
                   "4 replies in a row refused (?;) on /dev/ttyUSB0 at 4800 bit/s", kRefused},
        ReasonCase{"Malformed", 0, true, 4, 0,
                   "4 malformed replies in a row from /dev/ttyUSB0 at 4800 bit/s", kMalformed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatusScreenReason, GarbageNamesTheSpeedToSetAndTheProbe) {
  // The reason is built by hand, so only the wording is tested here and not when garbage is
  // recognised.
  const auto lines = reasonLines(Reason{Reason::garbage, 4100}, "/dev/ttyUSB0", 9600);
  EXPECT_EQ(lines[0], Text("4100 characters of garbage from /dev/ttyUSB0 at 9600 bit/s"));
  EXPECT_EQ(lines[1],
            Text("garbage from the radio: is it set to 9600 bit/s? dorvane --probe /dev/ttyUSB0"));
}

TEST(StatusScreenReason, AnUnreadableInfoReplyNamesItsLength) {
  // The 5 is the run of replies and the 36 the length of the reply, which the line tells because a
  // readable IF reply of this radio has 38 characters.
  const auto lines = reasonLines(Reason{Reason::unreadableInfo, 5, 36}, "/dev/ttyUSB0", 4800);
  EXPECT_EQ(
      lines[0],
      Text("5 IF replies in a row unreadable (36 characters) from /dev/ttyUSB0 at 4800 bit/s"));
  EXPECT_EQ(lines[1], Text(kMalformed));
}

// The display line and the split state of IF replies read by their tail: the 41-character form
// shows what the 38 shows.
TEST_F(StatusScreenTest, TheLongerInfoFormShowsWhatTheRadiosShows) {
  const std::string info = infoReply(14'195'000, '1', '1');
  // Three characters are put in at position 18, behind the frequency. The selection digit moves
  // from 30 to 33, but it is still the eighth from the end (38 - 30 = 41 - 33), and the split
  // digit and the mode keep their places from the end likewise.
  show(info.substr(0, 18) + "000" + info.substr(18));
  EXPECT_EQ(trimmedRow(screen(), 12), at(14, " VFO-B on Display> 14.195.000 mHz"));
  EXPECT_EQ(trimmedRow(screen(), 8), at(32, "SPLIT ON"));
  EXPECT_EQ(trimmedRow(screen(), 9), at(32, "USB"));
}

TEST(StatusScreenReason, IsCutToTheRowAndBlankedWhenItGoes) {
  const int input = open("/dev/null", O_RDONLY);
  const int output = open("/dev/null", O_WRONLY);
  {
    Console console{input, output};
    console.clearScreen();
    const std::string longDevice = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    testing::CoreRun run{{4800, longDevice, 0}};
    run.onActions = [&](const Actions& actions) {
      Drawings drawings;
      drawChanges(drawings, run.core, actions.redraw);
      paint(console, drawings);
    };
    run.start();
    run.pass(std::chrono::seconds(12), std::chrono::seconds(1));
    const Screen& screen = console.screen();
    const std::string first = "no reply for 12 s from " + longDevice + " at 4800 bit/s";
    // The words ahead of the device take 23 columns and its name has 62 characters, so the row is
    // cut inside the name, after 56 of them.
    EXPECT_EQ(trimmedRow(screen, 18), first.substr(0, 79));
    // The words ahead of the device here are 48 characters long, which leaves 79 - 48 = 31 for its
    // name.
    EXPECT_EQ(trimmedRow(screen, 19),
              "is the radio on, at 4800 bit/s? dorvane --probe " + longDevice.substr(0, 79 - 48));
    EXPECT_EQ(screen.cell(18, 80), ' ');
    // A single well-formed reply ends the reason, and both rows have to be blanked over their
    // whole width.
    run.fromRadio("FA00014195000;");
    EXPECT_EQ(trimmedRow(screen, 18), "");
    EXPECT_EQ(trimmedRow(screen, 19), "");
    console.restoreConsole();
  }
  close(input);
  close(output);
}

TEST_F(StatusScreenTest, GuestLinesStandOnRowsTwentyOneAndTwentyTwo) {
  const auto drawGuestLine = [this](std::size_t guest, const Text& line) {
    Drawings drawings;
    // The qualified name is needed because the lambda of the same name hides the function.
    dorvane::drawGuestLine(drawings, guest, line);
    paint(console, drawings);
  };
  drawGuestLine(0, "127.0.0.1:4532  2 clients  last: F 14074000");
  drawGuestLine(1, "second");
  // Two rows are set aside for guests; a third is dropped and must not spill onto row 23, which is
  // checked at the end.
  drawGuestLine(2, "third has no row");
  EXPECT_EQ(trimmedRow(screen(), 21), "127.0.0.1:4532  2 clients  last: F 14074000");
  EXPECT_EQ(trimmedRow(screen(), 22), "second");
  // A shorter line replaces a longer one completely, with no tail left over.
  drawGuestLine(0, "127.0.0.1:4532  0 clients");
  EXPECT_EQ(trimmedRow(screen(), 21), "127.0.0.1:4532  0 clients");
  drawGuestLine(0, Text(std::string(100, 'x')));
  EXPECT_EQ(trimmedRow(screen(), 21), std::string(79, 'x'));
  // Codes 12 and 27 each become "?", so a guest's text can neither clear the screen nor start an
  // escape sequence; "[2J" is then ordinary text.
  drawGuestLine(1, "a\x0c\x1b[2Jb");
  EXPECT_EQ(trimmedRow(screen(), 22), "a??[2Jb");
  EXPECT_EQ(trimmedRow(screen(), 21), std::string(79, 'x')) << "nothing cleared the screen";
  drawGuestLine(1, "");
  EXPECT_EQ(trimmedRow(screen(), 22), "");
  EXPECT_EQ(trimmedRow(screen(), 23), "");
}

}  // namespace
}  // namespace dorvane
