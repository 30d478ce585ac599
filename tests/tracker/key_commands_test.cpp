// SPDX-License-Identifier: GPL-3.0-or-later
// keyAction and switchTracking: which keys switch tracking or end the run, and the offset
// captured.
#include "tracker/key_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tracker/reply_decoder.h"

namespace dorvane {
namespace {

// The length is passed in because the extended keys' texts begin with a zero byte. Measured up to
// its first zero, "\0;" would come out empty and the row would test no key at all.
Text key(const char* bytes, std::size_t count) {
  return Text(bytes, count);
}

// One row of the key table. The name becomes the test's suffix through the generator at the end of
// the instantiation, so it must be unique and made of letters, digits or underscores.
struct KeyCase {
  const char* name;
  Text key;
  KeyAction action;
};

class KeyTableTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTableTest, GivesTheKeysAction) {
  EXPECT_EQ(keyAction(GetParam().key), GetParam().action);
}

// The leading zero byte alone tells some rows apart: "-" is the minus key while "\0-" ends the
// run, and "\x03" does nothing while "\0\x03" switches tracking. "/" and ":" are the characters
// just below "0" and just above "9", so they catch a digit range that is one too wide at either
// end.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTableTest,
    ::testing::Values(
        KeyCase{"Space", " ", {KeyAction::switchTracking}},
        KeyCase{"F1", key("\0;", 2), {KeyAction::switchTracking}},
        KeyCase{"Up", key("\0H", 2), {KeyAction::switchTracking}},
        KeyCase{"AltA", key("\0\x1e", 2), {KeyAction::switchTracking}},
        KeyCase{"ShiftTab", key("\0\x0f", 2), {KeyAction::switchTracking}},
        KeyCase{"CtrlTwo", key("\0\x03", 2), {KeyAction::switchTracking}},
        KeyCase{"AltOne", key("\0\x78", 2), {KeyAction::switchTracking}},
        KeyCase{"AltX", key("\0-", 2), {KeyAction::end}},
        KeyCase{"Zero", "0", {KeyAction::offsetDigit, 0}},
        KeyCase{"One", "1", {KeyAction::offsetDigit, 1}},
        KeyCase{"Five", "5", {KeyAction::offsetDigit, 5}},
        KeyCase{"Nine", "9", {KeyAction::offsetDigit, 9}},
        KeyCase{"Minus", "-", {KeyAction::minus}}, KeyCase{"Greater", ">", {KeyAction::nudgeUp}},
        KeyCase{"Less", "<", {KeyAction::nudgeDown}}, KeyCase{"Plus", "+", {KeyAction::none}},
        KeyCase{"Dot", ".", {KeyAction::none}}, KeyCase{"Slash", "/", {KeyAction::none}},
        KeyCase{"Colon", ":", {KeyAction::none}}, KeyCase{"LowerX", "x", {KeyAction::none}},
        KeyCase{"UpperX", "X", {KeyAction::none}}, KeyCase{"Enter", "\r", {KeyAction::none}},
        KeyCase{"Esc", "\x1b", {KeyAction::none}}, KeyCase{"CtrlC", "\x03", {KeyAction::none}}),
    [](const auto& info) { return std::string(info.param.name); });

// The state after an FA and an FB reply of the given texts ("" for none).
TrackerState withReplies(const char* vfoA, const char* vfoB) {
  // The state starts from its defaults, and an empty text skips decodeReply altogether, so "no
  // reply yet" is the untouched state and not the result of decoding an empty reply.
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
  // VFO B moves while tracking is on. The offset must stay at 70000 through this reply and through
  // switching off; only the next switch on takes 14250000 - 14200000 = 50000.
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

// The comparison is exact, with no tolerance, so a result one single-precision step away fails.
TEST_P(OffsetTest, CapturesVfoAMinusVfoBInSinglePrecision) {
  TrackerState state = withReplies(GetParam().vfoA, GetParam().vfoB);
  switchTracking(state);
  EXPECT_EQ(state.trackOffset, GetParam().offset);
}

// From 16777216 up to 33554432 a float holds only even whole numbers, and a tie goes to the even
// significand. 26777217 - 10000000 = 16777217 therefore becomes 16777216, while 16777219 becomes
// 16777220. Near 100 GHz the step is 8192, so 99999999999 becomes 99999997952.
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
  // The second try shows that a refused switch leaves nothing behind that would let the next one
  // through.
  EXPECT_FALSE(switchTracking(state));
  EXPECT_EQ(state.tracking, 0);
  EXPECT_EQ(state.trackOffset, 0);
}

// A well-formed reply has exactly eleven digits between the two letters and the ";". The short and
// long rows break the count (ten digits in ShortVfoB, twelve in LongVfoA), while the letter and
// blank rows keep the length right and break only one character. In each malformed row the other
// VFO's reply is good, so one bad reply is enough to keep tracking off.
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
  // The malformed reply arrives after tracking went on. The same text keeps tracking from going on
  // in the ShortVfoA row above, but it must not keep it from going off.
  decodeReply(state, "FA12;");
  EXPECT_TRUE(switchTracking(state));
  EXPECT_EQ(state.tracking, 0);
}

// One row of typed keys and the state they lead to. A negative offset puts VFO B above VFO A: with
// A at 14.250 MHz, -5000 means B at 14.255 MHz.
struct ApplyCase {
  const char* name;
  bool replies;  // an FA and an FB reply (14.250 and 14.180 MHz) have come before the keys
  std::vector<std::string> keys;
  float tracking;  // after the keys
  float offset;    // VFO A minus VFO B, after the keys
  KeyEffect last;  // what the last key changed
};

class ApplyKeyTest : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(ApplyKeyTest, SetsTrackingAndTheOffset) {
  const ApplyCase& row = GetParam();
  TrackerState state =
      row.replies ? withReplies("FA00014250000;", "FB00014180000;") : TrackerState{};
  KeyEffect effect;
  // The keys run in order on one state, which lets a "-" act on the digit after it. The effect is
  // overwritten on each pass, so only the last key's is compared.
  for (const std::string& typed : row.keys) effect = applyKey(state, keyAction(Text(typed)));
  EXPECT_EQ(state.tracking, row.tracking);
  EXPECT_EQ(state.trackOffset, row.offset);
  EXPECT_EQ(effect, row.last);
}

constexpr KeyEffect kNothing{false, false, false};
constexpr KeyEffect kSwitched{true, false, false};  // tracking went off
// The offset flag is set here even when the number stays the same: ZeroPutsBOnA goes from offset 0
// to 0 and still expects it.
constexpr KeyEffect kOn{true, true, false};         // tracking went on
// Once tracking is on, the flag needs a real change: a second "3" leaves -3000 as it is and
// expects kNothing.
constexpr KeyEffect kMoved{false, true, false};     // the offset changed while tracking
constexpr KeyEffect kEnd{false, false, true};

// A digit n sets the offset to -1000 * n, or +1000 * n right after "-", and turns tracking on even
// without replies, since it needs no frequencies. ">" takes 100 off and "<" adds 100, so "5", "<",
// "<" gives -5000 + 200 = -4800, and a captured 70000 becomes 69900 after ">". Nudges count only
// while tracking is on. Switching off keeps the offset, and Alt-X leaves both tracking and offset
// as they were.
INSTANTIATE_TEST_SUITE_P(
    Keys, ApplyKeyTest,
    ::testing::Values(
        ApplyCase{"DigitAbove", false, {"5"}, 1, -5000, kOn},
        ApplyCase{"MinusDigitBelow", false, {"-", "1"}, 1, 1000, kOn},
        ApplyCase{"MinusAloneChangesNothing", true, {"-"}, 0, 0, kNothing},
        ApplyCase{"ZeroPutsBOnA", true, {"0"}, 1, 0, kOn},
        ApplyCase{"MinusZero", true, {"-", "0"}, 1, 0, kOn},
        ApplyCase{"NineAfterSpace", true, {" ", "9"}, 1, -9000, kMoved},
        ApplyCase{"SameDigitAgain", true, {"3", "3"}, 1, -3000, kNothing},
        // Any key between "-" and the digit forgets the "-".
        ApplyCase{"MinusForgottenByAnotherKey", true, {"-", "x", "2"}, 1, -2000, kOn},
        ApplyCase{"MinusMinusDigit", true, {"-", "-", "4"}, 1, 4000, kOn},
        ApplyCase{"MinusThenSpaceCapturesNoOffsetSign", true, {"-", " ", "2"}, 1, -2000, kMoved},
        ApplyCase{"NudgeUpWhileTracking", true, {"5", ">"}, 1, -5100, kMoved},
        ApplyCase{"NudgeDownWhileTracking", true, {"5", "<", "<"}, 1, -4800, kMoved},
        ApplyCase{"NudgeAcrossZero", true, {"0", "<"}, 1, 100, kMoved},
        ApplyCase{"NudgeCapturedOffset", true, {" ", ">"}, 1, 69900, kMoved},
        ApplyCase{"NudgeWhileOffDoesNothing", true, {">", "<"}, 0, 0, kNothing},
        ApplyCase{"SpaceAfterDigitSwitchesOff", false, {"7", " "}, 0, -7000, kSwitched},
        ApplyCase{"NudgeAfterSwitchingOff", true, {"2", " ", ">"}, 0, -2000, kNothing},
        ApplyCase{"AltXEnds", true, {"5", std::string("\0-", 2)}, 1, -5000, kEnd}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dorvane
