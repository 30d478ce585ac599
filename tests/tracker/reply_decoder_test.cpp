// The reply handlers and the status screen they draw.
#include "tracker/reply_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "devices/console/console.h"
#include "devices/serial/serial_line.h"
#include "devices/text/run_error.h"
#include "support/gtest/tracker_fixture.h"
#include "support/replies.h"
#include "support/test_files.h"

namespace dorvane {
namespace {

using testing::at;
using testing::infoReply;
using testing::screenRow;
using testing::trimmedRow;

class DisplayTest : public testing::TrackerTest {
 protected:
  DisplayTest() {
    console.clearScreen();
    fillSelectionNames(tracker.state);
    tracker.state.pendingIF = tracker.state.pendingFA = tracker.state.pendingFB = 1;
  }
  void decode(const std::string& reply) { decodeReply(tracker, Text(reply)); }
  const Screen& screen() const { return console.screen(); }
};

TEST(IfReplyLayout, FunctionAndSplitDigitsStandWhereTheRadioPutsThem) {
  const std::string reply = infoReply(14'195'000, '1', '1');
  ASSERT_EQ(reply.size(), 38u);
  EXPECT_EQ(reply[30], '1');
  EXPECT_EQ(reply[32], '1');
}

struct InfoCase {
  const char* name;
  std::string reply;
  std::string displayRow;  // row 12, trailing blanks trimmed
  std::string splitRow;    // row 8
};

class InfoReplyTest : public DisplayTest, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(InfoReplyTest, DrawsDisplayLineAndSplitState) {
  decode(GetParam().reply);
  EXPECT_EQ(trimmedRow(screen(), 12), GetParam().displayRow);
  EXPECT_EQ(trimmedRow(screen(), 8), GetParam().splitRow);
  EXPECT_EQ(tracker.state.lastInfo, Text(GetParam().reply));
  EXPECT_EQ(tracker.state.pendingIF, 0);
  EXPECT_EQ(tracker.state.pendingFA, 1);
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

TEST_F(DisplayTest, ShorterDisplayLineLeavesTheTailOfThePreviousOne) {
  decode(infoReply(14'195'000, '0', '0'));
  decode(infoReply(14'195'000, '3', '0'));
  EXPECT_EQ(trimmedRow(screen(), 12), at(14, "on Display> 14.195.000 mHz 00 mHz"));
}

TEST_F(DisplayTest, PercentSelectionDigitFailsAfterStoringTheReply) {
  const std::string reply = infoReply(14'195'000, '%', '1');
  try {
    decode(reply);
    FAIL() << "no error";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number(), 13);
  }
  EXPECT_EQ(tracker.state.lastInfo, Text(reply));
  EXPECT_EQ(tracker.state.pendingIF, 0);
  EXPECT_EQ(trimmedRow(screen(), 3), at(34, "o O O"));
  EXPECT_EQ(trimmedRow(screen(), 12), "");
  EXPECT_EQ(trimmedRow(screen(), 8), "");
}

struct VfoCase {
  const char* name;
  std::string reply;
  int row;
  std::string line;  // trimmed row
};

class VfoReplyTest : public DisplayTest, public ::testing::WithParamInterface<VfoCase> {};

TEST_P(VfoReplyTest, DrawsTheVfoLine) {
  decode(GetParam().reply);
  EXPECT_EQ(trimmedRow(screen(), GetParam().row), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, VfoReplyTest,
    ::testing::Values(VfoCase{"VfoA", "FA00014195000;", 14, at(26, "VFO-A> 14.195.000 mHz")},
                      VfoCase{"VfoB", "FB00014200000;", 16, at(26, "VFO-B> 14.200.000 mHz")},
                      VfoCase{"Over100MHz", "FA00144200000;", 14, at(26, "VFO-A> 44.200.000 mHz")},
                      VfoCase{"Short", "FA1;", 14, at(26, "VFO-A> .. mHz")},
                      VfoCase{"NonDigitsShownAsReceived", "FBabcdefghijk;", 16,
                              at(26, "VFO-B> de.fgh.ijk mHz")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayTest, MarksAreRedrawnBeforeTheHandlersLine) {
  decode("FA00014195000;");
  EXPECT_EQ(trimmedRow(screen(), 3), at(34, "O o O"));
  EXPECT_EQ(tracker.state.lastVfoA, Text("FA00014195000;"));
  EXPECT_EQ(tracker.state.pendingFA, 0);
  decode("FB00014200000;");
  EXPECT_EQ(trimmedRow(screen(), 3), at(34, "O o o"));
  EXPECT_EQ(tracker.state.pendingFB, 0);
  EXPECT_EQ(tracker.state.pendingIF, 1);
}

TEST_F(DisplayTest, ShortVfoLineLeavesTheTailOfThePreviousOne) {
  decode("FB00014200000;");
  decode("FB12;");
  EXPECT_EQ(trimmedRow(screen(), 16), at(26, "VFO-B> .. mHz.000 mHz"));
}

TEST_F(DisplayTest, RepliesOfOtherTypesChangeNothing) {
  for (const char* reply : {"fa00014195000;", "if00014195000;", "fb00014200000;", "AI0;", "?;;;"}) {
    decode(reply);
  }
  EXPECT_EQ(tracker.state.pendingIF, 1);
  EXPECT_EQ(tracker.state.pendingFA, 1);
  EXPECT_EQ(tracker.state.pendingFB, 1);
  EXPECT_TRUE(tracker.state.lastVfoA.empty());
  for (int row = 1; row <= Screen::rows; ++row) EXPECT_EQ(trimmedRow(screen(), row), "") << row;
}

struct TailCase {
  const char* name;
  std::string reply;
  char kind;           // 'I', 'A' or 'B' for the reply decoded; 0 for none
  std::string stored;  // what the latest reply of that kind then holds
};

class TailTest : public DisplayTest, public ::testing::WithParamInterface<TailCase> {};

// Stray characters ahead of a reply hide its type; a well-formed tail is decoded as the reply.
TEST_P(TailTest, AReplyHiddenBehindStrayCharactersIsDecodedByItsTail) {
  const TailCase& row = GetParam();
  decode(row.reply);
  const TrackerState& state = tracker.state;
  EXPECT_EQ(state.pendingIF, row.kind == 'I' ? 0 : 1);
  EXPECT_EQ(state.pendingFA, row.kind == 'A' ? 0 : 1);
  EXPECT_EQ(state.pendingFB, row.kind == 'B' ? 0 : 1);
  EXPECT_EQ(state.lastInfo, Text(row.kind == 'I' ? row.stored : ""));
  EXPECT_EQ(state.lastVfoA, Text(row.kind == 'A' ? row.stored : ""));
  EXPECT_EQ(state.lastVfoB, Text(row.kind == 'B' ? row.stored : ""));
  switch (row.kind) {
    case 'A':
      EXPECT_EQ(trimmedRow(screen(), 14), at(26, "VFO-A> 14.195.000 mHz"));
      break;
    case 'B':
      EXPECT_EQ(trimmedRow(screen(), 16), at(26, "VFO-B> 14.190.000 mHz"));
      break;
    case 'I':
      EXPECT_EQ(trimmedRow(screen(), 12), at(14, kFullLine));
      break;
    default:
      for (int r = 1; r <= Screen::rows; ++r) EXPECT_EQ(trimmedRow(screen(), r), "") << r;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, TailTest,
    ::testing::Values(
        TailCase{"NulAheadOfFb", std::string("\0FB00014190000;", 15), 'B', "FB00014190000;"},
        TailCase{"LineEndAheadOfFa", "\r\nFA00014195000;", 'A', "FA00014195000;"},
        TailCase{"NoiseAheadOfIf", "\xff\x7f" + infoReply(14'195'000), 'I', infoReply(14'195'000)},
        TailCase{"ManyStrayCharacters", "zz\x1b[0mFA00FA00014195000;", 'A', "FA00014195000;"},
        TailCase{"AReplyCutShortAheadOfIt", "FX00FB00014190000;", 'B', "FB00014190000;"},
        TailCase{"TenDigits", "\nFA0001419500;", 0, ""},
        TailCase{"TwelveDigits", "\nFB000141900000;", 0, ""},
        TailCase{"LetterInTheField", "\nFA0001419500x;", 0, ""},
        TailCase{"SmallLetters", "\nfa00014195000;", 0, ""},
        TailCase{"InfoWithoutItsI", "\n" + infoReply(14'195'000).substr(1), 0, ""},
        TailCase{"OnlyStrayCharacters", "\n\n\n\n;", 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayTest, AVisibleTypeIsDecodedAsItStandsWhateverItsTail) {
  decode("FA0FB00014190000;");
  EXPECT_EQ(tracker.state.lastVfoA, Text("FA0FB00014190000;"));
  EXPECT_EQ(tracker.state.pendingFA, 0);
  EXPECT_EQ(tracker.state.pendingFB, 1);
  EXPECT_TRUE(tracker.state.lastVfoB.empty());
}

TEST_F(DisplayTest, ControlCharactersInARepliesActOnTheScreen) {
  // Code 12 inside the frequency clears the screen when written; code 8 is shown as a symbol.
  decode(std::string("FB000\x0c") + "4195000;");
  EXPECT_EQ(trimmedRow(screen(), 1), "4.195.000 mHz");
  EXPECT_EQ(trimmedRow(screen(), 16), "");
  decode(std::string("FA000\x08") + "4195000;");
  EXPECT_EQ(screen().cell(14, 33), 8);
  EXPECT_EQ(trimmedRow(screen(), 14), at(26,
                                         "VFO-A> \x08"
                                         "4.195.000 mHz"));
}

TEST_F(DisplayTest, FullVfoLinesEndWhereTheLayoutSays) {
  decode("FA00014195000;");
  EXPECT_EQ(screenRow(screen(), 14).substr(25, 21), "VFO-A> 14.195.000 mHz");
  EXPECT_EQ(screen().row(), 15);
  EXPECT_EQ(screen().column(), 1);
}

}  // namespace
}  // namespace dorvane
