// SPDX-License-Identifier: GPL-3.0-or-later
// retuneCommand: the VFO B set command that follows an FA reply while tracking is on.
#include "tracker/vfo_b_retuner.h"

#include <gtest/gtest.h>

#include <string>

#include "tracker/reply_decoder.h"

namespace dorvane {
namespace {

// The command due after the reply with tracking on at the offset.
std::string commandFor(const std::string& reply, float offset, float tracking = 1) {
  TrackerState state;
  state.tracking = tracking;
  state.trackOffset = offset;
  decodeReply(state, Text(reply));
  return retuneCommand(state).bytes();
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
  TrackerState state;
  state.tracking = 1;
  state.trackOffset = 5000;
  for (const char* reply : {"FA00014195000;", "FA00014195000;"}) {
    decodeReply(state, reply);
    EXPECT_EQ(retuneCommand(state), Text("FB00014190000;"));
  }
  decodeReply(state, "FA00014195010;");
  EXPECT_EQ(retuneCommand(state), Text("FB00014190010;"));
}

TEST(Retune, NoCommandWhileTrackingIsOff) {
  EXPECT_EQ(commandFor("FA00014195000;", 5000, 0), "");
}

}  // namespace
}  // namespace dorvane
