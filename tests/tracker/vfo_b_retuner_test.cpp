// retuneVfoB: the VFO B set command that follows an FA reply while tracking is on, read off
// the other end of a real serial line.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "devices/console/console.h"
#include "devices/serial/serial_line.h"
#include "support/gtest/tracker_fixture.h"
#include "support/pty_pair.h"
#include "tracker/reply_decoder.h"

namespace dorvane {
namespace {

class RetuneTest : public testing::TrackerTest {
 protected:
  RetuneTest() {
    console.clearScreen();
    fillSelectionNames(tracker.state);
    line.openLine("com1:4800,N,8,2,DS8");
  }
  ~RetuneTest() override {
    if (line.isOpen()) line.closeLine();
  }

  // What goes out on the line for one FA reply, up to a marker sent right after it.
  std::string sentFor(const std::string& reply) {
    decodeReply(tracker, Text(reply));
    line.sendText("|");
    std::string sent = radio.readMasterUntil("|", 5000);
    return sent.substr(0, sent.size() - 1);
  }
};

struct RetuneCase {
  const char* name;
  std::string reply;
  float offset;
  std::string command;  // "" when nothing may be sent
};

class RetuneTableTest : public RetuneTest, public ::testing::WithParamInterface<RetuneCase> {};

TEST_P(RetuneTableTest, SendsTheSetCommandForTheTarget) {
  tracker.state.tracking = 1;
  tracker.state.trackOffset = GetParam().offset;
  EXPECT_EQ(sentFor(GetParam().reply), GetParam().command);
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

TEST_F(RetuneTest, EveryFaReplySendsOneCommandWhetherOrNotVfoAMoved) {
  tracker.state.tracking = 1;
  tracker.state.trackOffset = 5000;
  EXPECT_EQ(sentFor("FA00014195000;"), "FB00014190000;");
  EXPECT_EQ(sentFor("FA00014195000;"), "FB00014190000;");
  EXPECT_EQ(sentFor("FA00014195010;"), "FB00014190010;");
}

TEST_F(RetuneTest, NothingIsSentWhileTrackingIsOffOrForOtherReplies) {
  tracker.state.trackOffset = 5000;
  EXPECT_EQ(sentFor("FA00014195000;"), "");
  tracker.state.tracking = 1;
  EXPECT_EQ(sentFor("FB00014195000;"), "");
  EXPECT_EQ(sentFor("IF00014195000;"), "");
}

}  // namespace
}  // namespace dorvane
