// SPDX-License-Identifier: GPL-3.0-or-later
// Tracking: which keys switch tracking or end the run, the offset captured or set, and the VFO B
// command that follows an FA reply while tracking is on.
#include "tracker/core/tracking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

void take(RadioReport& report, const std::string& reply) {
  report.take(readTrackerReply(Text(reply)));
}

// The report after an FA and an FB reply of the given texts ("" for none).
RadioReport withReplies(const char* vfoA, const char* vfoB) {
  RadioReport report;
  if (*vfoA) take(report, vfoA);
  if (*vfoB) take(report, vfoB);
  return report;
}

TEST(SwitchTracking, TogglesAndRecapturesTheOffsetEachTimeItGoesOn) {
  RadioReport report = withReplies("FA00014250000;", "FB00014180000;");
  Tracking tracking;
  EXPECT_TRUE(tracking.switchTracking(report));
  EXPECT_TRUE(tracking.on());
  EXPECT_EQ(tracking.offset(), 70000);
  take(report, "FB00014200000;");
  EXPECT_TRUE(tracking.switchTracking(report));
  EXPECT_FALSE(tracking.on());
  EXPECT_EQ(tracking.offset(), 70000);  // switching off keeps it
  EXPECT_TRUE(tracking.switchTracking(report));
  EXPECT_TRUE(tracking.on());
  EXPECT_EQ(tracking.offset(), 50000);
}

struct OffsetCase {
  const char* name;
  const char* vfoA;  // "" for no FA reply yet
  const char* vfoB;
  float offset;
};

class OffsetTest : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(OffsetTest, CapturesVfoAMinusVfoBInSinglePrecision) {
  Tracking tracking;
  tracking.switchTracking(withReplies(GetParam().vfoA, GetParam().vfoB));
  EXPECT_EQ(tracking.offset(), GetParam().offset);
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
  const RadioReport report = withReplies(GetParam().vfoA, GetParam().vfoB);
  Tracking tracking;
  EXPECT_FALSE(tracking.switchTracking(report));
  EXPECT_FALSE(tracking.switchTracking(report));
  EXPECT_FALSE(tracking.on());
  EXPECT_EQ(tracking.offset(), 0);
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
  RadioReport report = withReplies("FA00014250000;", "FB00014180000;");
  Tracking tracking;
  tracking.switchTracking(report);
  take(report, "FA12;");
  EXPECT_TRUE(tracking.switchTracking(report));
  EXPECT_FALSE(tracking.on());
}

struct ApplyCase {
  const char* name;
  bool replies;  // an FA and an FB reply (14.250 and 14.180 MHz) have come before the keys
  std::vector<std::string> keys;
  bool tracking;   // after the keys
  float offset;    // VFO A minus VFO B, after the keys
  KeyEffect last;  // what the last key changed
};

class ApplyKeyTest : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(ApplyKeyTest, SetsTrackingAndTheOffset) {
  const ApplyCase& row = GetParam();
  const RadioReport report =
      row.replies ? withReplies("FA00014250000;", "FB00014180000;") : RadioReport{};
  Tracking tracking;
  KeyEffect effect;
  for (const std::string& typed : row.keys) {
    effect = tracking.applyKey(keyAction(Text(typed)), report);
  }
  EXPECT_EQ(tracking.on(), row.tracking);
  EXPECT_EQ(tracking.offset(), row.offset);
  EXPECT_EQ(effect, row.last);
}

constexpr KeyEffect kNothing{false, false, false};
constexpr KeyEffect kSwitched{true, false, false};  // tracking went off
constexpr KeyEffect kOn{true, true, false};         // tracking went on
constexpr KeyEffect kMoved{false, true, false};     // the offset changed while tracking
constexpr KeyEffect kEnd{false, false, true};

INSTANTIATE_TEST_SUITE_P(
    Keys, ApplyKeyTest,
    ::testing::Values(
        ApplyCase{"DigitAbove", false, {"5"}, true, -5000, kOn},
        ApplyCase{"MinusDigitBelow", false, {"-", "1"}, true, 1000, kOn},
        ApplyCase{"MinusAloneChangesNothing", true, {"-"}, false, 0, kNothing},
        ApplyCase{"ZeroPutsBOnA", true, {"0"}, true, 0, kOn},
        ApplyCase{"MinusZero", true, {"-", "0"}, true, 0, kOn},
        ApplyCase{"NineAfterSpace", true, {" ", "9"}, true, -9000, kMoved},
        ApplyCase{"SameDigitAgain", true, {"3", "3"}, true, -3000, kNothing},
        // Any key between "-" and the digit forgets the "-".
        ApplyCase{"MinusForgottenByAnotherKey", true, {"-", "x", "2"}, true, -2000, kOn},
        ApplyCase{"MinusMinusDigit", true, {"-", "-", "4"}, true, 4000, kOn},
        ApplyCase{"MinusThenSpaceCapturesNoOffsetSign", true, {"-", " ", "2"}, true, -2000, kMoved},
        ApplyCase{"NudgeUpWhileTracking", true, {"5", ">"}, true, -5100, kMoved},
        ApplyCase{"NudgeDownWhileTracking", true, {"5", "<", "<"}, true, -4800, kMoved},
        ApplyCase{"NudgeAcrossZero", true, {"0", "<"}, true, 100, kMoved},
        ApplyCase{"NudgeCapturedOffset", true, {" ", ">"}, true, 69900, kMoved},
        ApplyCase{"NudgeWhileOffDoesNothing", true, {">", "<"}, false, 0, kNothing},
        ApplyCase{"SpaceAfterDigitSwitchesOff", false, {"7", " "}, false, -7000, kSwitched},
        ApplyCase{"NudgeAfterSwitchingOff", true, {"2", " ", ">"}, false, -2000, kNothing},
        ApplyCase{"AltXEnds", true, {"5", std::string("\0-", 2)}, true, -5000, kEnd}),
    [](const auto& info) { return std::string(info.param.name); });

// The command due after the reply with tracking on at the offset.
std::string commandFor(const std::string& reply, float offset, bool on = true) {
  RadioReport report;
  take(report, reply);
  Tracking tracking;
  tracking.trackAt(offset);
  if (!on) tracking.switchTracking(report);
  return tracking.retuneCommand(report).bytes();
}

struct RetuneCase {
  const char* name;
  std::string reply;
  float offset;
  std::string command;  // "" when none may be sent
};

class RetuneTableTest : public ::testing::TestWithParam<RetuneCase> {};

TEST_P(RetuneTableTest, GivesTheSetCommandForTheTarget) {
  EXPECT_EQ(commandFor(GetParam().reply, GetParam().offset), GetParam().command);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, RetuneTableTest,
    ::testing::Values(
        RetuneCase{"BelowVfoA", "FA00014195000;", 5000, "FB00014190000;"},
        RetuneCase{"AboveVfoA", "FA00014195000;", -5000, "FB00014200000;"},
        RetuneCase{"SevenDigits", "FA00007045000;", 5000, "FB00007040000;"},
        RetuneCase{"TenMHz", "FA00010005000;", 5000, "FB00010000000;"},
        RetuneCase{"TopOfTheField", "FA00099999999;", 0, "FB00099999999;"},
        // The whole field counts: 100 MHz and above stay in their band.
        RetuneCase{"OverHundredMHz", "FA00144200000;", 0, "FB00144200000;"},
        RetuneCase{"BothOnTwoMetres", "FA00145001000;", 800000, "FB00144201000;"},
        RetuneCase{"HfWithVfoBOnTwoMetres", "FA00014075000;", -126661000, "FB00140736000;"},
        RetuneCase{"DownAcrossHundredMHz", "FA00100000500;", 1000, "FB00099999500;"},
        RetuneCase{"UpAcrossHundredMHz", "FA00099999500;", -1000, "FB00100000500;"},
        RetuneCase{"TopOfTheWholeField", "FA99999999999;", 0, "FB99999999999;"},
        RetuneCase{"TopReachedThroughTheOffset", "FA99999997952;", -2047, "FB99999999999;"},
        RetuneCase{"SinglePrecisionOffset", "FA00028000001;", 20000000, "FB00008000001;"},
        // Below 1 MHz the field keeps its eight digits with leading zeros.
        RetuneCase{"SixDigits", "FA00001004999;", 5000, "FB00000999999;"},
        RetuneCase{"Zero", "FA00000005000;", 5000, "FB00000000000;"},
        // Targets the command cannot carry send nothing.
        RetuneCase{"SmallNegative", "FA00000000000;", 5000, ""},
        RetuneCase{"NegativeSevenDigits", "FA00000000000;", 1234567, ""},
        RetuneCase{"NegativeEightDigits", "FA00000000000;", 12345678, ""},
        RetuneCase{"HundredMHz", "FA00099999999;", -1, "FB00100000000;"},
        RetuneCase{"NineDigits", "FA00099999999;", -23456790, "FB00123456789;"},
        RetuneCase{"BelowZeroFromTwoMetres", "FA00144000000;", 144000016.0f, ""},
        RetuneCase{"PastTheWholeField", "FA99999999999;", -1, ""},
        RetuneCase{"FarPastTheWholeField", "FA99999999999;", -99999997952.0f, ""},
        // Only a well-formed FA reply retunes: anything else would read as a few hertz.
        RetuneCase{"NotAWholeNumber", "FA000001.5000;", 0, ""},
        RetuneCase{"ShortReply", "FA12;", -14000000, ""},
        RetuneCase{"BlankInTheField", "FA 0014195000;", 5000, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Retune, EveryFaReplyGivesOneCommandWhetherOrNotVfoAMoved) {
  RadioReport report;
  Tracking tracking;
  tracking.trackAt(5000);
  for (const char* reply : {"FA00014195000;", "FA00014195000;"}) {
    take(report, reply);
    EXPECT_EQ(tracking.retuneCommand(report), Text("FB00014190000;"));
  }
  take(report, "FA00014195010;");
  EXPECT_EQ(tracking.retuneCommand(report), Text("FB00014190010;"));
}

TEST(Retune, NoCommandWhileTrackingIsOff) {
  EXPECT_EQ(commandFor("FA00014195000;", 5000, false), "");
}

// A guest's VFO B set moves the offset while tracking (the last of its sets counts), as the space
// bar would capture it against the latest FA reply; not while off, nor without an FA reply to
// hold it against, nor for a set that is not well formed.
TEST(GuestVfoB, MovesTheOffsetOnlyWhileTrackingAgainstAWellFormedFaReply) {
  struct Row {
    const char* name;
    bool on;
    const char* vfoA;  // "" for none
    const char* commands;
    bool taken;
    float offset;
  };
  const std::vector<Row> rows = {
      {"Set", true, "FA00014195000;", "FB00014190000;", true, 5000},
      {"Above", true, "FA00014195000;", "FB00014200000;", true, -5000},
      {"AmongOthers", true, "FA00014195000;", "MD2;FB00014193000;FR0;", true, 2000},
      {"LastCounts", true, "FA00014195000;", "FB00014190000;FB00014194000;", true, 1000},
      {"Off", false, "FA00014195000;", "FB00014190000;", false, 0},
      {"NoFaReply", true, "", "FB00014190000;", false, 0},
      {"ShortSet", true, "FA00014195000;", "FB0001419000;", false, 0},
      {"VfoASet", true, "FA00014195000;", "FA00014190000;", false, 0},
  };
  for (const Row& row : rows) {
    RadioReport report;
    if (*row.vfoA) take(report, row.vfoA);
    Tracking tracking;
    if (row.on) tracking.trackAt(0);
    EXPECT_EQ(tracking.takeGuestVfoB(row.commands, report), row.taken) << row.name;
    EXPECT_EQ(tracking.offset(), row.offset) << row.name;
  }
}

}  // namespace
}  // namespace dorvane
