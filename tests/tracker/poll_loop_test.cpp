// The whole tracker run in process, from start-up to its end, against a real serial line
// (a pseudo-terminal) with the test playing the radio on the other end.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>

#include "devices/console/console.h"
#include "devices/serial/serial_line.h"
#include "support/pty_pair.h"
#include "support/gtest/tracker_fixture.h"
#include "tracker/tracker.h"

namespace dorvane {
namespace {

using namespace std::chrono_literals;
using testing::trimmedRow;

const std::string kAltX = "\x1bx";
const std::string kErrorLine = "ERROR - Check COM port, IF-232, and Radio!";

class PollLoopTest : public testing::TrackerTest {
 protected:
  void start() { startRun(); }
  std::string wire(std::size_t count) { return radio.readMaster(count, 5000); }
  // Nothing more goes out: a short look at the line finds it quiet.
  std::string quietLook() { return radio.readMaster(1, 300); }
};

TEST_F(PollLoopTest, StartsWithTheSetUpCommandThenTheThreeQueries) {
  start();
  EXPECT_EQ(wire(13), "AI0;IF;FA;FB;");
  EXPECT_EQ(quietLook(), "");
}

TEST_F(PollLoopTest, AnsweredQueriesAreAskedAgainInTheNextTurn) {
  start();
  ASSERT_EQ(wire(13), "AI0;IF;FA;FB;");
  radio.writeMaster("FA00014195000;");
  EXPECT_EQ(wire(3), "FA;");
  radio.writeMaster("FB00014200000;");
  EXPECT_EQ(wire(3), "FB;");
  radio.writeMaster("IF00014195000     +00000000002000000000;");
  EXPECT_EQ(wire(3), "IF;");
  EXPECT_EQ(quietLook(), "");
}

TEST_F(PollLoopTest, RepliesShorterThanFourCharactersAreDropped) {
  start();
  ASSERT_EQ(wire(13), "AI0;IF;FA;FB;");
  // Decoded, "FA;" would clear the FA flag and bring the query again.
  radio.writeMaster("FA;");
  radio.writeMaster("X;");
  EXPECT_EQ(quietLook(), "");
  radio.writeMaster("FB00014200000;");
  EXPECT_EQ(wire(3), "FB;");
  EXPECT_EQ(quietLook(), "");
}

TEST_F(PollLoopTest, ALineEndAheadOfAReplyNoLongerFreezesItsQuery) {
  start();
  ASSERT_EQ(wire(13), "AI0;IF;FA;FB;");
  radio.writeMaster("\r\nFA00014195000;");
  EXPECT_EQ(wire(3), "FA;");
  radio.writeMaster(std::string("\0FB00014200000;", 15));
  EXPECT_EQ(wire(3), "FB;");
  EXPECT_EQ(quietLook(), "");
}

TEST_F(PollLoopTest, AltXWaitsUnreadWhileTheRadioIsSilent) {
  start();
  ASSERT_EQ(wire(13), "AI0;IF;FA;FB;");
  keys.type(kAltX);
  EXPECT_FALSE(ended(500ms)) << "Alt-X acted while the radio was silent";
  radio.writeMaster("F");
  EXPECT_EQ(ending().exitStatus, 0);
}

TEST_F(PollLoopTest, KeysThatWaitedAreTakenOnePerReceivedCharacter) {
  start();
  ASSERT_EQ(wire(13), "AI0;IF;FA;FB;");
  keys.type(" ");
  std::this_thread::sleep_for(300ms);
  keys.type(kAltX);
  std::this_thread::sleep_for(300ms);
  radio.writeMaster("F");
  EXPECT_FALSE(ended(300ms)) << "both keys were taken after one character";
  radio.writeMaster("A");
  const Ending end = ending();
  EXPECT_EQ(end.exitStatus, 0);
  EXPECT_FALSE(end.byErrorTrap);
}

TEST_F(PollLoopTest, AltXInTheMiddleOfAReplyEndsTheRunAtTheNextCharacter) {
  start();
  ASSERT_EQ(wire(13), "AI0;IF;FA;FB;");
  radio.writeMaster("FA0001");
  std::this_thread::sleep_for(300ms);
  keys.type(kAltX);
  EXPECT_FALSE(ended(300ms));
  radio.writeMaster("4");
  const Ending end = ending();
  EXPECT_EQ(end.exitStatus, 0);
  EXPECT_FALSE(end.byErrorTrap);
  EXPECT_FALSE(end.failure.has_value());
  EXPECT_FALSE(line.isOpen());
  for (int row = 1; row <= Screen::rows; ++row) EXPECT_EQ(trimmedRow(console.screen(), row), "");
}

TEST_F(PollLoopTest, APortThatIsNotPresentLeavesOnlyTheErrorLine) {
  setenv("DORVANE_COM1", "/dev/dorvane-no-such-port", 1);
  start();
  const Ending end = ending();
  EXPECT_EQ(end.exitStatus, 1);
  EXPECT_TRUE(end.byErrorTrap);
  ASSERT_TRUE(end.failure.has_value());
  EXPECT_EQ(end.failure->number(), kDeviceUnavailable);
  EXPECT_EQ(trimmedRow(console.screen(), 1), kErrorLine);
  for (int row = 2; row <= Screen::rows; ++row) EXPECT_EQ(trimmedRow(console.screen(), row), "");
  EXPECT_EQ(console.screen().row(), 2);
  EXPECT_EQ(console.screen().column(), 1);
}

TEST_F(PollLoopTest, AReplyThatNeverEndsIsCaughtByTheErrorTrap) {
  start();
  ASSERT_EQ(wire(13), "AI0;IF;FA;FB;");
  // Characters keep coming and none is ";": the reply outgrows what a text can hold.
  const std::string chunk(128, 'A');
  for (int sent = 0; sent < 33000 && !ended(0ms); sent += static_cast<int>(chunk.size())) {
    radio.writeMaster(chunk);
    std::this_thread::sleep_for(1ms);
  }
  const Ending end = ending();
  EXPECT_TRUE(end.byErrorTrap);
  EXPECT_EQ(trimmedRow(console.screen(), 1), kErrorLine);
}

TEST_F(PollLoopTest, ADeadLineEndsTheRunThroughTheErrorTrap) {
  start();
  ASSERT_EQ(wire(13), "AI0;IF;FA;FB;");
  radio.closeMaster();
  const Ending end = ending();
  EXPECT_TRUE(end.byErrorTrap);
  EXPECT_EQ(end.exitStatus, 1);
  EXPECT_TRUE(end.failure.has_value());
  EXPECT_EQ(trimmedRow(console.screen(), 1), kErrorLine);
}

TEST_F(PollLoopTest, TrackingRetunesVfoBAfterEveryFaReplyBeforeTheNextQueries) {
  start();
  ASSERT_EQ(wire(13), "AI0;IF;FA;FB;");
  radio.writeMaster("FA00014195000;");
  ASSERT_EQ(wire(3), "FA;");
  radio.writeMaster("FB00014190000;");
  ASSERT_EQ(wire(3), "FB;");
  keys.type(" ");
  std::this_thread::sleep_for(300ms);
  // The space bar waits and is taken after the first character of the next reply.
  radio.writeMaster("FA00014197500;");
  EXPECT_EQ(wire(17), "FB00014192500;FA;");
  radio.writeMaster("FA00014197500;");
  EXPECT_EQ(wire(17), "FB00014192500;FA;");
  keys.type(" ");
  std::this_thread::sleep_for(300ms);
  radio.writeMaster("FA00014199000;");
  // IF, never answered, goes out again now that FA has been answered four times since.
  EXPECT_EQ(wire(6), "IF;FA;");
  EXPECT_EQ(quietLook(), "");
}

const std::string kInfo = "IF00014195000     +00000000002000000000;";
const std::string kVfoA = "FA00014195000;";
const std::string kVfoB = "FB00014200000;";

// A query the radio refuses ("?;") is lost. Once each of the other two has been answered twice
// it goes out again, and after the count has let go of the lost one each reply brings exactly
// one query again.
TEST_F(PollLoopTest, ARefusedQueryIsSentAgainAndTheLoopSettlesBackToOneOfEach) {
  start();
  ASSERT_EQ(wire(13), "AI0;IF;FA;FB;");
  radio.writeMaster(kInfo);
  ASSERT_EQ(wire(3), "IF;");
  radio.writeMaster("?;");
  radio.writeMaster(kVfoB);
  ASSERT_EQ(wire(3), "FB;");
  radio.writeMaster(kInfo);
  ASSERT_EQ(wire(3), "IF;");
  EXPECT_EQ(quietLook(), "");
  radio.writeMaster(kVfoB);
  EXPECT_EQ(wire(6), "FA;FB;");
  // The reply to the query sent again: the count still holds the refused one, which could yet
  // come late, so nothing more goes out for it...
  radio.writeMaster(kVfoA);
  EXPECT_EQ(quietLook(), "");
  // ...until the other two show, by their own replies, that nothing of it is still to come.
  for (const std::string& reply : {kInfo, kVfoB, kInfo}) {
    radio.writeMaster(reply);
    ASSERT_EQ(wire(3), reply.substr(0, 2) + ";");
  }
  radio.writeMaster(kVfoB);
  EXPECT_EQ(wire(6), "FA;FB;");
  for (const std::string& reply : {kVfoA, kInfo, kVfoA, kVfoB}) {
    radio.writeMaster(reply);
    EXPECT_EQ(wire(3), reply.substr(0, 2) + ";");
  }
  EXPECT_EQ(quietLook(), "");
}

// A query sent again whose first reply was only late: both replies come, and the count, which
// held two, lets one query follow them, not two.
TEST_F(PollLoopTest, ALateReplyToAQuerySentAgainLeavesOneInFlight) {
  start();
  ASSERT_EQ(wire(13), "AI0;IF;FA;FB;");
  for (const std::string& reply : {kInfo, kVfoB, kInfo}) {
    radio.writeMaster(reply);
    ASSERT_EQ(wire(3), reply.substr(0, 2) + ";");
  }
  radio.writeMaster(kVfoB);
  ASSERT_EQ(wire(6), "FA;FB;");
  radio.writeMaster(kVfoA);  // the first FA query's reply, late
  EXPECT_EQ(quietLook(), "");
  radio.writeMaster(kVfoA);  // the second one's
  EXPECT_EQ(wire(3), "FA;");
  EXPECT_EQ(quietLook(), "");
  radio.writeMaster(kVfoA);
  EXPECT_EQ(wire(3), "FA;");
  EXPECT_EQ(quietLook(), "");
}

}  // namespace
}  // namespace dorvane
