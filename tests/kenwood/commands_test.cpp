// SPDX-License-Identifier: GPL-3.0-or-later
// The command builders and the forms of a well-formed command.
#include "kenwood/commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kenwood/replies.h"
#include "support/replies.h"

namespace dorvane::kenwood {
namespace {

TEST(KenwoodCommands, BuildersWriteTheRadiosForms) {
  struct Row {
    std::string built;
    std::string form;
  };
  // Frequencies are padded with zeros to eleven digits: 7 becomes 00000000007, and the ten digits
  // of 1'000'000'000 gain a single zero. The row with testing::vfoReply shows that a set command
  // has the same form as the reply reporting that frequency.
  const std::vector<Row> rows = {
      {vfoFrequency('A', 14'195'000), "FA00014195000;"},
      {vfoFrequency('B', 7), "FB00000000007;"},
      {vfoFrequency('B', 0), "FB00000000000;"},
      {vfoFrequency('A', kMaxFrequency), "FA99999999999;"},
      {vfoFrequency('A', 144'200'000), testing::vfoReply('A', 144'200'000)},
      {frequencyDigits(1'000'000'000), "01000000000"},
      {receiveVfoCommand('1'), "FR1;"},
      {transmitVfoCommand('0'), "FT0;"},
      {modeCommand('9'), "MD9;"},
      {std::string(kTransmitCommand), "TX;"},
      {std::string(kReceiveCommand), "RX;"},
      {std::string(kIdQuery), "ID;"},
  };
  for (const Row& row : rows) EXPECT_EQ(row.built, row.form);
}

TEST(KenwoodCommands, OnlyTheSetCommandsFormsAreWellFormed) {
  struct Row {
    std::string command;
    bool wellFormed;
  };
  // Being well formed here means being a set command, so the queries ID; and IF; are refused along
  // with AI0;. The VFO digit stops at 2, and the mode accepts 7 and 9 but not 0 or 8. The row with
  // a NUL gives its length so that the string does not end there.
  const std::vector<Row> rows = {
      {"FA00014195000;", true},
      {"FB99999999999;", true},
      {"FR0;", true},
      {"FR2;", true},
      {"FT1;", true},
      {"MD1;", true},
      {"MD7;", true},
      {"MD9;", true},
      {"TX;", true},
      {"RX;", true},
      {"FA0001419500;", false},
      {"FA000141950000;", false},
      {"FA0001419500x;", false},
      {"FB00014195000", false},
      {"fa00014195000;", false},
      {"FR3;", false},
      {"FTX;", false},
      {std::string("FT\0;", 4), false},
      {"FT\x1b;", false},
      {"FT;", false},
      {"FT01;", false},
      {"MD0;", false},
      {"MD8;", false},
      {"TX0;", false},
      {"RX;;", false},
      {"IF;", false},
      {"ID;", false},
      {"AI0;", false},
      {";", false},
      {"", false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(wellFormedCommand(row.command), row.wellFormed) << row.command;
}

TEST(KenwoodCommands, EachSetIsShownByTheReplyThatCarriesIt) {
  struct Row {
    std::string command;
    ReplyKind carrier;
  };
  // A frequency set shows in the reply for its own VFO, while VFO choice, mode and transmit or
  // receive show in the IF reply. Two commands sent together, "FR1;FT0;", are also carried by one
  // IF reply. Text that sets nothing known here maps to other.
  const std::vector<Row> rows = {
      {"FA00014195000;", ReplyKind::vfoA}, {"FB00014195000;", ReplyKind::vfoB},
      {"FR1;", ReplyKind::info},           {"FR1;FT0;", ReplyKind::info},
      {"FT0;", ReplyKind::info},           {"MD3;", ReplyKind::info},
      {"TX;", ReplyKind::info},            {"RX;", ReplyKind::info},
      {"ID;", ReplyKind::other},           {"", ReplyKind::other},
  };
  for (const Row& row : rows) EXPECT_EQ(carryingReply(row.command), row.carrier) << row.command;
}

}  // namespace
}  // namespace dorvane::kenwood
