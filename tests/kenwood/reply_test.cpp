// SPDX-License-Identifier: GPL-3.0-or-later
// readReply, the modes, the splitting of commands and the keying of the transmitter, held
// against the testing library's own reply builders.
#include "kenwood/reply.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kenwood/commands.h"
#include "kenwood/modes.h"
#include "support/replies.h"

namespace dorvane::kenwood {
namespace {

using testing::infoReply;
using testing::vfoReply;

TEST(KenwoodReadReply, KindTextAndFormOfEachReply) {
  struct Row {
    const char* name;
    std::string text;
    ReplyKind kind;
    std::string taken;
    bool wellFormed;
    std::optional<std::uint64_t> frequency;
  };
  const std::string info = infoReply(7'040'000, '1', '1');
  const std::string vfoA = vfoReply('A', 14'195'000);
  const std::vector<Row> rows = {
      {"Fa", vfoA, ReplyKind::vfoA, vfoA, true, 14'195'000},
      {"Fb", vfoReply('B', 99'999'999'999), ReplyKind::vfoB, vfoReply('B', 99'999'999'999), true,
       kMaxFrequency},
      {"If", info, ReplyKind::info, info, true, 7'040'000},
      {"LineEndAheadOfFa", "\n" + vfoA, ReplyKind::vfoA, vfoA, true, 14'195'000},
      {"StartOfAnFaCutShortAheadOfFa", "FA0001" + vfoA, ReplyKind::vfoA, vfoA, true, 14'195'000},
      // Longer than its kind with a tail of another kind: the text's own kind, whole.
      {"FaAheadOfFb", "FA0" + vfoReply('B', 5), ReplyKind::vfoA, "FA0" + vfoReply('B', 5), false,
       std::nullopt},
      // An IF reply with fields beyond the 37th is an IF reply, whole, not of the radio's form.
      {"IfOfFortyOne", info.substr(0, 37) + "000;", ReplyKind::info, info.substr(0, 37) + "000;",
       false, 7'040'000},
      {"NoiseAheadOfIf", "\r" + info, ReplyKind::info, info, true, 7'040'000},
      {"ShortFa", "FA00014;", ReplyKind::vfoA, "FA00014;", false, std::nullopt},
      {"LetterInFa", "FA0001419500x;", ReplyKind::vfoA, "FA0001419500x;", false, std::nullopt},
      {"Refusal", "?;", ReplyKind::other, "?;", false, std::nullopt},
      {"LowerCase", "fa00014195000;", ReplyKind::other, "fa00014195000;", false, std::nullopt},
      {"Id", "ID009;", ReplyKind::other, "ID009;", false, std::nullopt},
  };
  for (const Row& row : rows) {
    const Reply reply = readReply(row.text);
    EXPECT_EQ(reply.kind, row.kind) << row.name;
    EXPECT_EQ(std::string(reply.text), row.taken) << row.name;
    EXPECT_EQ(reply.wellFormed, row.wellFormed) << row.name;
    EXPECT_EQ(reply.frequency, row.frequency) << row.name;
    EXPECT_EQ(reply.refusal, row.text == "?;") << row.name;
  }
}

TEST(KenwoodReadReply, TheIfFieldsAreReadWhereTheReplyReachesThem) {
  struct Row {
    const char* name;
    std::string text;
    std::optional<char> transmit, mode, function, split;
  };
  const std::string info = infoReply(21'074'500, '2', '1', '7', '1');
  const std::vector<Row> rows = {
      {"Whole", info, '1', '7', '2', '1'},
      {"Receiving", infoReply(21'074'500), '0', '2', '0', '0'},
      {"ToTheMode", info.substr(0, 30) + ";", '1', '7', ';', std::nullopt},
      {"ToTheTransmitMark", info.substr(0, 28) + ";", ';', std::nullopt, std::nullopt,
       std::nullopt},
      {"Short", "IF00021074500;", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"NoIfReply", vfoReply('A', 21'074'500) + info, std::nullopt, std::nullopt, std::nullopt,
       std::nullopt},
  };
  for (const Row& row : rows) {
    const Reply reply = readReply(row.text);
    EXPECT_EQ(reply.transmit, row.transmit) << row.name;
    EXPECT_EQ(reply.mode, row.mode) << row.name;
    EXPECT_EQ(reply.function, row.function) << row.name;
    EXPECT_EQ(reply.split, row.split) << row.name;
  }
}

TEST(KenwoodReadReply, EachKindHasItsQueryAndLength) {
  EXPECT_EQ(queryFor(ReplyKind::info), "IF;");
  EXPECT_EQ(queryFor(ReplyKind::vfoA), "FA;");
  EXPECT_EQ(queryFor(ReplyKind::vfoB), "FB;");
  EXPECT_EQ(queryFor(ReplyKind::other), "");
  EXPECT_EQ(replyLength(ReplyKind::info), infoReply(0).size());
  EXPECT_EQ(replyLength(ReplyKind::vfoA), vfoReply('A', 0).size());
  EXPECT_EQ(replyLength(ReplyKind::vfoB), vfoReply('B', 0).size());
  EXPECT_EQ(replyLength(ReplyKind::other), 0U);
}

TEST(KenwoodModes, OneTableNamesEachModeForTheScreenAndForRigctl) {
  struct Row {
    char digit;
    const char* screen;
    const char* rigctl;
  };
  const std::vector<Row> rows = {
      {'1', "LSB", "LSB"}, {'2', "USB", "USB"},  {'3', "CW", "CW"},    {'4', "FM", "FM"},
      {'5', "AM", "AM"},   {'6', "FSK", "RTTY"}, {'7', "CW-R", "CWR"}, {'9', "FSK-R", "RTTYR"},
  };
  ASSERT_EQ(modes().size(), rows.size());
  for (const Row& row : rows) {
    const std::optional<Mode> mode = modeOfDigit(row.digit);
    ASSERT_TRUE(mode) << row.digit;
    EXPECT_EQ(mode->screenName, row.screen);
    EXPECT_EQ(mode->rigctlName, row.rigctl);
    EXPECT_EQ(modeOfRigctlName(row.rigctl)->digit, row.digit);
    EXPECT_TRUE(isModeDigit(row.digit));
  }
  for (char none : {'0', '8', 'A', '\0'}) {
    EXPECT_FALSE(modeOfDigit(none)) << static_cast<int>(none);
    EXPECT_FALSE(isModeDigit(none));
  }
  EXPECT_FALSE(modeOfRigctlName("usb"));
  EXPECT_FALSE(modeOfRigctlName("FSK"));
}

TEST(KenwoodCommandText, SplitsAtEachSemicolonAndKeysByTheLatestTxOrRx) {
  struct Row {
    const char* text;
    std::vector<std::string> commands;
    bool keyedFromOff;
    bool keyedFromOn;
  };
  const std::vector<Row> rows = {
      {"", {}, false, true},
      {"TX;", {"TX;"}, true, true},
      {"RX;", {"RX;"}, false, false},
      {"FA00014195000;TX;", {"FA00014195000;", "TX;"}, true, true},
      {"TX;MD2;RX;", {"TX;", "MD2;", "RX;"}, false, false},
      {"RX;TX;", {"RX;", "TX;"}, true, true},
      {"TX", {}, false, true},
      {"TX0;", {"TX0;"}, false, true},
      {";TX;;", {";", "TX;", ";"}, true, true},
      {"FR0;TX", {"FR0;"}, false, true},
  };
  for (const Row& row : rows) {
    std::vector<std::string> commands;
    forEachCommand(row.text, [&commands](std::string_view c) { commands.emplace_back(c); });
    EXPECT_EQ(commands, row.commands) << row.text;
    EXPECT_EQ(keyedAfter(row.text, false), row.keyedFromOff) << row.text;
    EXPECT_EQ(keyedAfter(row.text, true), row.keyedFromOn) << row.text;
  }
}

}  // namespace
}  // namespace dorvane::kenwood
