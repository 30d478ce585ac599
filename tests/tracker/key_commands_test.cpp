// keyAction and switchTracking: which keys switch tracking or end the run, and the offset
// captured.
#include "tracker/key_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "tracker/reply_decoder.h"

namespace dorvane {
namespace {

Text key(const char* bytes, std::size_t count) {
  return Text(bytes, count);
}

struct KeyCase {
  const char* name;
  Text key;
  KeyAction action;
};

class KeyTableTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTableTest, GivesTheKeysAction) {
  EXPECT_EQ(keyAction(GetParam().key), GetParam().action);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTableTest,
    ::testing::Values(
        KeyCase{"Space", " ", KeyAction::switchTracking},
        KeyCase{"F1", key("\0;", 2), KeyAction::switchTracking},
        KeyCase{"Up", key("\0H", 2), KeyAction::switchTracking},
        KeyCase{"AltA", key("\0\x1e", 2), KeyAction::switchTracking},
        KeyCase{"ShiftTab", key("\0\x0f", 2), KeyAction::switchTracking},
        KeyCase{"CtrlTwo", key("\0\x03", 2), KeyAction::switchTracking},
        KeyCase{"AltX", key("\0-", 2), KeyAction::end}, KeyCase{"LowerX", "x", KeyAction::none},
        KeyCase{"UpperX", "X", KeyAction::none}, KeyCase{"Minus", "-", KeyAction::none},
        KeyCase{"Enter", "\r", KeyAction::none}, KeyCase{"Esc", "\x1b", KeyAction::none},
        KeyCase{"CtrlC", "\x03", KeyAction::none}),
    [](const auto& info) { return std::string(info.param.name); });

// The state after an FA and an FB reply of the given texts ("" for none).
TrackerState withReplies(const char* vfoA, const char* vfoB) {
  TrackerState state;
  if (*vfoA) decodeReply(state, vfoA);
  if (*vfoB) decodeReply(state, vfoB);
  return state;
}

TEST(SwitchTracking, TogglesAndRecapturesTheOffsetEachTimeItGoesOn) {
  TrackerState state = withReplies("FA00014250000;", "FB00014180000;");
  EXPECT_TRUE(switchTracking(state));
  EXPECT_EQ(state.tracking, 1);
  EXPECT_EQ(state.trackOffset, 70000);
  decodeReply(state, "FB00014200000;");
  EXPECT_TRUE(switchTracking(state));
  EXPECT_EQ(state.tracking, 0);
  EXPECT_EQ(state.trackOffset, 70000);  // switching off keeps it
  EXPECT_TRUE(switchTracking(state));
  EXPECT_EQ(state.tracking, 1);
  EXPECT_EQ(state.trackOffset, 50000);
}

struct OffsetCase {
  const char* name;
  const char* vfoA;  // "" for no FA reply yet
  const char* vfoB;
  float offset;
};

class OffsetTest : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(OffsetTest, CapturesVfoAMinusVfoBInSinglePrecision) {
  TrackerState state = withReplies(GetParam().vfoA, GetParam().vfoB);
  switchTracking(state);
  EXPECT_EQ(state.trackOffset, GetParam().offset);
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

class NoTrackingTest : public ::testing::TestWithParam<NoTrackingCase> {};

// Without both frequencies VFO B would be sent towards 0 Hz: tracking stays off.
TEST_P(NoTrackingTest, TrackingStaysOffWithoutWellFormedFaAndFbReplies) {
  TrackerState state = withReplies(GetParam().vfoA, GetParam().vfoB);
  EXPECT_FALSE(switchTracking(state));
  EXPECT_FALSE(switchTracking(state));
  EXPECT_EQ(state.tracking, 0);
  EXPECT_EQ(state.trackOffset, 0);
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

TEST(SwitchTracking, SwitchingOffNeedsNoReplies) {
  TrackerState state = withReplies("FA00014250000;", "FB00014180000;");
  switchTracking(state);
  decodeReply(state, "FA12;");
  EXPECT_TRUE(switchTracking(state));
  EXPECT_EQ(state.tracking, 0);
}

}  // namespace
}  // namespace dorvane
