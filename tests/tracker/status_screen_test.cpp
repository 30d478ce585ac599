// The status screen drawn from the state: what each decoded reply and the tracking switch put on
// the screen model (a console writing to /dev/null).
#include "tracker/status_screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "devices/console/console.h"
#include "devices/text/run_error.h"
#include "support/gtest/tracker_fixture.h"
#include "support/replies.h"
#include "support/test_files.h"
#include "tracker/key_commands.h"
#include "tracker/reply_decoder.h"

namespace dorvane {
namespace {

using testing::at;
using testing::infoReply;
using testing::screenRow;
using testing::trimmedRow;

class StatusScreenTest : public ::testing::Test {
 protected:
  StatusScreenTest() {
    console.clearScreen();
    fillSelectionNames(state);
    state.pendingIF = state.pendingFA = state.pendingFB = 1;
  }
  ~StatusScreenTest() override {
    console.restoreConsole();
    close(input);
    close(output);
  }
  // The reply decoded and drawn, as the poll loop does with each it takes.
  void show(const std::string& reply) {
    if (const auto kind = decodeReply(state, Text(reply))) drawReply(console, state, *kind);
  }
  const Screen& screen() const { return console.screen(); }

  int input = open("/dev/null", O_RDONLY);
  int output = open("/dev/null", O_WRONLY);
  Console console{input, output};
  TrackerState state;
};

struct InfoCase {
  const char* name;
  std::string reply;
  std::string displayRow;  // row 12, trailing blanks trimmed
  std::string splitRow;    // row 8
};

class InfoReplyTest : public StatusScreenTest, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(InfoReplyTest, DrawsDisplayLineAndSplitState) {
  show(GetParam().reply);
  EXPECT_EQ(trimmedRow(screen(), 12), GetParam().displayRow);
  EXPECT_EQ(trimmedRow(screen(), 8), GetParam().splitRow);
  EXPECT_EQ(trimmedRow(screen(), 3), at(34, "o O O"));
}

const std::string kFullLine = " VFO-A on Display> 14.195.000 mHz";
const std::string kSplitOff = at(32, "SPLIT OFF");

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
  EXPECT_EQ(trimmedRow(screen(), 12), at(14, "on Display> 14.195.000 mHz 00 mHz"));
}

TEST_F(StatusScreenTest, PercentSelectionDigitIsNeitherStoredNorShown) {
  drawActivity(console, state);
  show(infoReply(14'195'000, '%', '1'));
  EXPECT_EQ(state.lastInfo, Text(""));
  EXPECT_EQ(state.pendingIF, 1);
  EXPECT_EQ(trimmedRow(screen(), 3), at(34, "O O O"));
  EXPECT_EQ(trimmedRow(screen(), 12), "");
  EXPECT_EQ(trimmedRow(screen(), 8), "");
}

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

TEST_F(StatusScreenTest, MarksAreRedrawnBeforeTheHandlersLine) {
  show("FA00014195000;");
  EXPECT_EQ(trimmedRow(screen(), 3), at(34, "O o O"));
  show("FB00014200000;");
  EXPECT_EQ(trimmedRow(screen(), 3), at(34, "O o o"));
}

TEST_F(StatusScreenTest, ShortVfoLineLeavesTheTailOfThePreviousOne) {
  show("FB00014200000;");
  show("FB12;");
  EXPECT_EQ(trimmedRow(screen(), 16), at(26, "VFO-B> .. mHz.000 mHz"));
}

TEST_F(StatusScreenTest, RepliesOfOtherTypesDrawNothing) {
  for (const char* reply :
       {"fa00014195000;", "if00014195000;", "fb00014200000;", "AI0;", "?;;;", "\nFA0001419500;"}) {
    show(reply);
  }
  for (int row = 1; row <= Screen::rows; ++row) EXPECT_EQ(trimmedRow(screen(), row), "") << row;
}

TEST_F(StatusScreenTest, ControlCharactersInARepliesActOnTheScreen) {
  // Code 12 inside the frequency clears the screen when written; code 8 is shown as a symbol.
  show(std::string("FB000\x0c") + "4195000;");
  EXPECT_EQ(trimmedRow(screen(), 1), "4.195.000 mHz");
  EXPECT_EQ(trimmedRow(screen(), 16), "");
  show(std::string("FA000\x08") + "4195000;");
  EXPECT_EQ(screen().cell(14, 33), 8);
  EXPECT_EQ(trimmedRow(screen(), 14), at(26,
                                         "VFO-A> \x08"
                                         "4.195.000 mHz"));
}

TEST_F(StatusScreenTest, FullVfoLinesEndWhereTheLayoutSays) {
  show("FA00014195000;");
  EXPECT_EQ(screenRow(screen(), 14).substr(25, 21), "VFO-A> 14.195.000 mHz");
  EXPECT_EQ(screen().row(), 15);
  EXPECT_EQ(screen().column(), 1);
}

TEST_F(StatusScreenTest, TrackingStateStandsOnRowTenWithTheCursorBelowIt) {
  show("FA00014250000;");
  show("FB00014180000;");
  ASSERT_TRUE(switchTracking(state));
  drawTracking(console, state);
  EXPECT_EQ(trimmedRow(screen(), 10), std::string(31, ' ') + "TRACK ON");
  EXPECT_EQ(screen().row(), 11);
  EXPECT_EQ(screen().column(), 1);
  ASSERT_TRUE(switchTracking(state));
  drawTracking(console, state);
  EXPECT_EQ(trimmedRow(screen(), 10), std::string(31, ' ') + "TRACK OFF");
}

// The help line's line end on row 24 scrolls the screen up by one.
TEST_F(StatusScreenTest, TitleAndHelpLineStandWhereTheLayoutSaysAfterTheScroll) {
  drawTitleAndHelp(console);
  EXPECT_EQ(trimmedRow(screen(), 5), at(23, "Wynbel's Kenwood Dorvane"));
  EXPECT_EQ(trimmedRow(screen(), 23),
            "Alt-X> eXit    Space Bar> B Tracks A    O's show communication activity");
}

}  // namespace
}  // namespace dorvane
