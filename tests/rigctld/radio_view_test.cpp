// RadioView: the latest replies, and the commands handed to the line laid over them until the
// radio reports what they did.
#include "rigctld/radio_view.h"

#include <gtest/gtest.h>

#include <string>

#include "support/replies.h"

namespace dorvane {
namespace {

using testing::infoReply;

class RadioViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view.takeReply(infoReply(14'195'000, '0', '0', '2', '0'));
    view.takeReply("FA00014195000;");
    view.takeReply("FB00014200000;");
  }
  RadioView view;
};

TEST(RadioViewStart, IsCompleteOnlyWithWellFormedRepliesOfAllThree) {
  RadioView view;
  const char* ignored[] = {"FA12;",          "FA0001419500X;", "FA000141950000;",
                           "fa00014195000;", "IF00014195000;", "?;",
                           "ID009;"};
  for (const char* reply : ignored) view.takeReply(reply);
  view.takeReply("FA00014195000;");
  view.takeReply("FB00014200000;");
  EXPECT_FALSE(view.complete());
  view.takeReply(infoReply(14'195'000, '0', '0', '2', '0'));
  ASSERT_TRUE(view.complete());
  EXPECT_EQ(view.vfoA(), 14195000u);
  EXPECT_EQ(view.vfoB(), 14200000u);
  view.takeReply(infoReply(144'200'000, '1', '1', '3', '1'));
  EXPECT_EQ(view.displayFrequency(), 144200000u);
  EXPECT_TRUE(view.transmitting());
  EXPECT_EQ(view.modeDigit(), '3');
  EXPECT_EQ(view.function(), '1');
  EXPECT_TRUE(view.split());
}

TEST_F(RadioViewTest, SentCommandsShowAtOnce) {
  view.commandsSent("FA00014074000;", {});
  EXPECT_EQ(view.vfoA(), 14074000u);
  EXPECT_EQ(view.displayFrequency(), 14074000u);  // VFO A is on the display
  view.commandsSent("FB00007040000;", {});
  EXPECT_EQ(view.vfoB(), 7040000u);
  EXPECT_EQ(view.displayFrequency(), 14074000u);
  view.commandsSent("FR1;", {});
  EXPECT_EQ(view.function(), '1');
  EXPECT_EQ(view.displayFrequency(), 7040000u);
  view.commandsSent("FT0;", {});
  EXPECT_TRUE(view.split());
  view.commandsSent("FT1;", {});
  EXPECT_FALSE(view.split());
  view.commandsSent("MD3;TX;", {});
  EXPECT_EQ(view.modeDigit(), '3');
  EXPECT_TRUE(view.transmitting());
  view.commandsSent("RX;", {});
  EXPECT_FALSE(view.transmitting());
  EXPECT_TRUE(view.complete());
}

TEST_F(RadioViewTest, RepliesAskedForBeforeACommandDoNotUndoIt) {
  // One FA query was in flight when the set went out: its reply still carries the old value.
  view.commandsSent("FA00014074000;", {0, 1, 0});
  view.takeReply("FA00014195000;");
  EXPECT_EQ(view.vfoA(), 14074000u);
  // The next reply is the radio's word, whatever it says (here: it refused the set).
  view.takeReply("FA00014195000;");
  EXPECT_EQ(view.vfoA(), 14195000u);

  view.commandsSent("FA00021074000;", {0, 2, 0});
  view.takeReply("FA00014195000;");
  view.takeReply("FA00014195000;");
  EXPECT_EQ(view.vfoA(), 21074000u);
  view.takeReply("FA00021074500;");  // the knob moved
  EXPECT_EQ(view.vfoA(), 21074500u);

  // Without queries in flight the next reply counts at once.
  view.commandsSent("MD1;", {});
  view.takeReply(infoReply(21'074'500, '0', '0', '2', '0'));
  EXPECT_EQ(view.modeDigit(), '2');
}

TEST_F(RadioViewTest, AnEarlierReplyStillBringsWhatNoCommandChanged) {
  // A client sets VFO A while the operator has just put VFO B on the display: the IF reply in
  // flight keeps the new frequency out but brings VFO B's selection.
  view.commandsSent("FA00014074000;", {1, 0, 0});
  view.takeReply(infoReply(14'200'000, '1', '0', '2', '0'));
  EXPECT_EQ(view.function(), '1');
  EXPECT_EQ(view.displayFrequency(), 14074000u);
  view.takeReply(infoReply(14'200'000, '1', '0', '2', '0'));
  EXPECT_EQ(view.displayFrequency(), 14200000u);
  // Commands sent one after another each hold what they set for their own queries in flight.
  view.commandsSent("MD3;", {1, 0, 0});
  view.commandsSent("TX;", {2, 0, 0});
  view.takeReply(infoReply(14'200'000, '1', '0', '2', '0'));
  EXPECT_EQ(view.modeDigit(), '3');
  EXPECT_TRUE(view.transmitting());
  view.takeReply(infoReply(14'200'000, '1', '0', '3', '0'));
  EXPECT_EQ(view.modeDigit(), '3');
  EXPECT_TRUE(view.transmitting());
  view.takeReply(infoReply(14'200'000, '1', '0', '3', '1'));
  EXPECT_TRUE(view.transmitting());
}

TEST_F(RadioViewTest, MemoryOnTheDisplayWaitsForTheRadiosReport) {
  view.commandsSent("FR2;", {1, 0, 0});
  EXPECT_FALSE(view.complete());
  view.takeReply(infoReply(14'195'000, '0', '0', '2', '0'));  // asked for before FR2
  EXPECT_FALSE(view.complete());
  view.takeReply(infoReply(7'040'000, '2', '0', '2', '0'));
  ASSERT_TRUE(view.complete());
  EXPECT_EQ(view.function(), '2');
  EXPECT_EQ(view.displayFrequency(), 7040000u);
}

}  // namespace
}  // namespace dorvane
