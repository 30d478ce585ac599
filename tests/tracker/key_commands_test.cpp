// handleKey: which keys switch tracking, the offset captured, and Alt-X.
#include "tracker/key_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "devices/console/console.h"
#include "devices/serial/serial_line.h"
#include "support/gtest/tracker_fixture.h"
#include "tracker/reply_decoder.h"

namespace dorvane {
namespace {

using testing::trimmedRow;

Text key(const char* bytes, std::size_t count) {
  return Text(bytes, count);
}

class KeysTest : public testing::TrackerTest {
 protected:
  KeysTest() {
    console.clearScreen();
    fillSelectionNames(tracker.state);
  }
  std::string trackingRow() const { return trimmedRow(console.screen(), 10); }
};

struct KeyCase {
  const char* name;
  Text key;
  bool switches;
};

class KeyTableTest : public KeysTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTableTest, SwitchesTrackingOrIsIgnored) {
  decodeReply(tracker, "FA00014250000;");
  decodeReply(tracker, "FB00014180000;");
  handleKey(tracker, GetParam().key);
  if (GetParam().switches) {
    EXPECT_EQ(tracker.state.tracking, 1);
    EXPECT_EQ(trackingRow(), std::string(31, ' ') + "TRACK ON");
    EXPECT_EQ(console.screen().row(), 11);
    EXPECT_EQ(console.screen().column(), 1);
  } else {
    EXPECT_EQ(tracker.state.tracking, 0);
    EXPECT_EQ(trackingRow(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTableTest,
    ::testing::Values(KeyCase{"Space", " ", true}, KeyCase{"F1", key("\0;", 2), true},
                      KeyCase{"Up", key("\0H", 2), true}, KeyCase{"AltA", key("\0\x1e", 2), true},
                      KeyCase{"ShiftTab", key("\0\x0f", 2), true},
                      KeyCase{"CtrlTwo", key("\0\x03", 2), true}, KeyCase{"LowerX", "x", false},
                      KeyCase{"UpperX", "X", false}, KeyCase{"Minus", "-", false},
                      KeyCase{"Enter", "\r", false}, KeyCase{"Esc", "\x1b", false},
                      KeyCase{"CtrlC", "\x03", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeysTest, SpaceBarTogglesAndRecapturesTheOffsetEachTimeItGoesOn) {
  decodeReply(tracker, "FA00014250000;");
  decodeReply(tracker, "FB00014180000;");
  handleKey(tracker, " ");
  EXPECT_EQ(trackingRow(), std::string(31, ' ') + "TRACK ON");
  EXPECT_EQ(tracker.state.trackOffset, 70000);
  decodeReply(tracker, "FB00014200000;");
  handleKey(tracker, " ");
  EXPECT_EQ(trackingRow(), std::string(31, ' ') + "TRACK OFF");
  EXPECT_EQ(tracker.state.tracking, 0);
  EXPECT_EQ(tracker.state.trackOffset, 70000);  // switching off keeps it
  handleKey(tracker, " ");
  EXPECT_EQ(tracker.state.tracking, 1);
  EXPECT_EQ(tracker.state.trackOffset, 50000);
}

struct OffsetCase {
  const char* name;
  const char* vfoA;  // "" for no FA reply yet
  const char* vfoB;
  float offset;
};

class OffsetTest : public KeysTest, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(OffsetTest, CapturesVfoAMinusVfoBInSinglePrecision) {
  if (*GetParam().vfoA) decodeReply(tracker, GetParam().vfoA);
  if (*GetParam().vfoB) decodeReply(tracker, GetParam().vfoB);
  handleKey(tracker, " ");
  EXPECT_EQ(tracker.state.trackOffset, GetParam().offset);
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, OffsetTest,
    ::testing::Values(
        OffsetCase{"Plain", "FA00014250000;", "FB00014180000;", 70000},
        OffsetCase{"VfoBAbove", "FA00014180000;", "FB00014250000;", -70000},
        OffsetCase{"RoundsDown", "FA00026777217;", "FB00010000000;", 16777216},
        OffsetCase{"RoundsUp", "FA00026777219;", "FB00010000000;", 16777220},
        OffsetCase{"ToHundredMHz", "FA00099999999;", "FB00000000000;", 100000000},
        OffsetCase{"TwentyMHz", "FA00028000001;", "FB00008000000;", 20000000},
        // The whole frequency field counts, 100 MHz and above included.
        OffsetCase{"BothOnTwoMetres", "FA00145000000;", "FB00144200000;", 800000},
        OffsetCase{"AAboveHundredMHzBBelow", "FA00144200000;", "FB00044100000;", 100100000},
        OffsetCase{"HfAgainstTwoMetres", "FA00014074000;", "FB00140735000;", -126661000},
        OffsetCase{"AcrossHundredMHz", "FA00100000500;", "FB00099999500;", 1000},
        OffsetCase{"TopOfTheField", "FA99999999999;", "FB00000000000;", 99999997952.0f},
        // The difference is rounded once: rounding each frequency first gives 8.
        OffsetCase{"VfoBSinglePrecisionCannotHold", "FA00050000010;", "FB00050000000;", 10}),
    [](const auto& info) { return std::string(info.param.name); });

struct NoTrackingCase {
  const char* name;
  const char* vfoA;  // "" for no FA reply yet
  const char* vfoB;
};

class NoTrackingTest : public KeysTest, public ::testing::WithParamInterface<NoTrackingCase> {};

// Without both frequencies VFO B would be sent towards 0 Hz: the key leaves tracking off and
// draws nothing.
TEST_P(NoTrackingTest, TrackingStaysOffWithoutWellFormedFaAndFbReplies) {
  if (*GetParam().vfoA) decodeReply(tracker, GetParam().vfoA);
  if (*GetParam().vfoB) decodeReply(tracker, GetParam().vfoB);
  handleKey(tracker, " ");
  handleKey(tracker, key("\0;", 2));
  EXPECT_EQ(tracker.state.tracking, 0);
  EXPECT_EQ(tracker.state.trackOffset, 0);
  EXPECT_EQ(trackingRow(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Replies, NoTrackingTest,
    ::testing::Values(NoTrackingCase{"NoRepliesYet", "", ""},
                      NoTrackingCase{"OnlyVfoA", "FA00014195000;", ""},
                      NoTrackingCase{"OnlyVfoB", "", "FB00014195000;"},
                      NoTrackingCase{"ShortVfoA", "FA12;", "FB00014195000;"},
                      NoTrackingCase{"ShortVfoB", "FA00014195000;", "FB0001419500;"},
                      NoTrackingCase{"LetterInVfoA", "FA0001419500x;", "FB00014195000;"},
                      NoTrackingCase{"BlankInVfoB", "FA00014195000;", "FB 0014195000;"},
                      NoTrackingCase{"LongVfoA", "FA000141950000;", "FB00014195000;"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeysTest, SwitchingOffNeedsNoReplies) {
  decodeReply(tracker, "FA00014250000;");
  decodeReply(tracker, "FB00014180000;");
  handleKey(tracker, " ");
  decodeReply(tracker, "FA12;");
  handleKey(tracker, " ");
  EXPECT_EQ(tracker.state.tracking, 0);
  EXPECT_EQ(trackingRow(), std::string(31, ' ') + "TRACK OFF");
}

TEST_F(KeysTest, AltXClearsTheScreenAndEndsTheProgram) {
  decodeReply(tracker, "FA00014250000;");
  decodeReply(tracker, "FB00014180000;");
  handleKey(tracker, " ");
  try {
    handleKey(tracker, key("\0-", 2));
    FAIL() << "Alt-X returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.ending.exitStatus, 0);
    EXPECT_FALSE(end.ending.byErrorTrap);
  }
  for (int row = 1; row <= Screen::rows; ++row) EXPECT_EQ(trimmedRow(console.screen(), row), "");
  EXPECT_EQ(console.screen().row(), 1);
  EXPECT_EQ(console.screen().column(), 1);
}

}  // namespace
}  // namespace dorvane
