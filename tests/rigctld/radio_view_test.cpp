// SPDX-License-Identifier: GPL-3.0-or-later
// RadioView: the latest replies, and the commands handed to the line laid over them until the
// radio reports what they did.
#include "rigctld/radio_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/replies.h"

namespace dorvane {
namespace {

using testing::infoReply;

// Drives RadioView through takeReply alone and reads the outcome from its accessors. The fixture
// starts from one IF, one FA and one FB reply, so VFO A is at 14.195 MHz, VFO B at 14.200 MHz and
// split is off. Tests that need an empty view or a new one for each row make their own.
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
  // Each entry fails in its own way: too few digits, a letter among them, twelve digits instead of
  // eleven, lower case, an IF reply cut short, the error reply, and a command the view doesn't
  // keep.
  const char* ignored[] = {"FA12;",          "FA0001419500X;", "FA000141950000;",
                           "fa00014195000;", "IF00014195000;", "?;",
                           "ID009;"};
  for (const char* reply : ignored) view.takeReply(reply);
  view.takeReply("FA00014195000;");
  view.takeReply("FB00014200000;");
  // Both VFOs are known by now, so only the IF reply can be holding completeness back.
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

// The view reads an IF reply at the positions the tracker reads it at, whatever its length, and
// keeps its fields as they were when a reply's function or split field is not one it can use.
TEST_F(RadioViewTest, IfRepliesAreReadAsTheTrackerReadsThem) {
  using kenwood::ReplyKind;
  struct Row {
    const char* name;
    std::string reply;
    ReplyKind kind;
    bool taken;
    char function;  // what the view then holds
    bool split;
    std::uint64_t display;
  };
  const std::string vfoB = infoReply(7'040'000, '1', '1', '3', '0');
  const auto withCharacter = [](std::string reply, std::size_t position, char c) {
    reply[position - 1] = c;
    return reply;
  };
  const std::vector<Row> rows = {
      {"Plain", vfoB, ReplyKind::info, true, '1', true, 7'040'000},
      // Other makers' forms: three more digits ahead of the RIT/XIT offset, or a decimal point in
      // it, move every field after it; the fields are read from the end.
      {"FortyOneCharacters", vfoB.substr(0, 13) + "000" + vfoB.substr(13), ReplyKind::info, true,
       '1', true, 7'040'000},
      {"ThirtyNineCharacters", vfoB.substr(0, 19) + "." + vfoB.substr(19), ReplyKind::info, true,
       '1', true, 7'040'000},
      {"ThirtySevenCharacters", vfoB.substr(0, 13) + vfoB.substr(14), ReplyKind::info, true, '1',
       true, 7'040'000},
      {"FortyTwoCharacters", vfoB.substr(0, 13) + "0000" + vfoB.substr(13), ReplyKind::info, false,
       '0', false, 14'195'000},
      {"BehindALineEnd", "\n" + infoReply(3'573'000, '2', '0'), ReplyKind::info, true, '2', false,
       3'573'000},
      {"FunctionLetter", infoReply(21'000'000, 'X', '0'), ReplyKind::info, false, '0', false,
       14'195'000},
      {"FunctionThree", infoReply(21'000'000, '3', '0'), ReplyKind::info, false, '0', false,
       14'195'000},
      {"FunctionNul", withCharacter(infoReply(21'000'000), kenwood::kFunctionAt, '\0'),
       ReplyKind::info, false, '0', false, 14'195'000},
      {"FunctionEscape", infoReply(21'000'000, '\x1b', '0'), ReplyKind::info, false, '0', false,
       14'195'000},
      {"SplitTwo", infoReply(21'000'000, '1', '2'), ReplyKind::info, false, '0', false, 14'195'000},
      {"SplitBlank", infoReply(21'000'000, '1', ' '), ReplyKind::info, false, '0', false,
       14'195'000},
      {"TooShort", vfoB.substr(0, 35) + ";", ReplyKind::info, false, '0', false, 14'195'000},
      {"FrequencyLetter", "IF0001419500x" + vfoB.substr(13), ReplyKind::info, false, '0', false,
       14'195'000},
  };
  for (const Row& row : rows) {
    RadioView fresh;
    fresh.takeReply(infoReply(14'195'000, '0', '0', '2', '0'));
    const RadioView::Taken taken = fresh.takeReply(row.reply);
    EXPECT_EQ(taken.kind, row.kind) << row.name;
    EXPECT_EQ(taken.taken, row.taken) << row.name;
    EXPECT_EQ(fresh.function(), row.function) << row.name;
    EXPECT_EQ(fresh.split(), row.split) << row.name;
    EXPECT_EQ(fresh.displayFrequency(), row.display) << row.name;
  }
}

// FA and FB replies set their own VFO and leave the displayed frequency alone. An IF reply sets
// the display and, by its function digit, VFO A for '0', VFO B for '1' or neither for '2'.
TEST_F(RadioViewTest, EachReplyReplacesItsCopyAndTheIfReplyThatOfTheVfoShown) {
  view.takeReply("\r\nFA00014074000;");
  EXPECT_EQ(view.vfoA(), 14074000u);
  EXPECT_EQ(view.vfoB(), 14200000u);
  EXPECT_EQ(view.displayFrequency(), 14195000u);  // until the radio's IF reply says otherwise
  // The letter in the last digit makes the reply malformed, so VFO B keeps 14.200 MHz.
  view.takeReply("FB0000704000x;");
  EXPECT_EQ(view.vfoB(), 14200000u);
  EXPECT_EQ(view.takeReply("?;").kind, kenwood::ReplyKind::other);
  view.takeReply(infoReply(14'074'000, '0', '1', '7', '1'));
  EXPECT_EQ(view.displayFrequency(), 14074000u);
  EXPECT_EQ(view.modeDigit(), '7');
  EXPECT_TRUE(view.transmitting());
  EXPECT_TRUE(view.split());
  // Function '1' moves VFO B from 14.200 to 7.074 MHz, while VFO A stays at 14.074 MHz.
  view.takeReply(infoReply(7'074'000, '1', '0'));
  EXPECT_EQ(view.vfoB(), 7074000u);
  EXPECT_EQ(view.vfoA(), 14074000u);
  view.takeReply(infoReply(3'573'000, '2', '0'));  // a memory channel: neither VFO
  EXPECT_EQ(view.vfoA(), 14074000u);
  EXPECT_EQ(view.vfoB(), 7074000u);
}

}  // namespace
}  // namespace dorvane
