// SPDX-License-Identifier: GPL-3.0-or-later
// The replies' kinds, lengths, fields and well-formedness, held against the testing library's
// own reply builders.
#include "kenwood/replies.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/replies.h"

namespace dorvane::kenwood {
namespace {

using testing::infoReply;
using testing::vfoReply;

TEST(KenwoodReplies, KindAndLengthsAreToldByTheFirstCharacters) {
  struct Row {
    std::string reply;
    ReplyKind kind;
    std::size_t length;  // told by the first character
  };
  const std::vector<Row> rows = {
      {infoReply(14'195'000), ReplyKind::info, 38},
      {vfoReply('A', 14'195'000), ReplyKind::vfoA, 14},
      {vfoReply('B', 14'200'000), ReplyKind::vfoB, 14},
      {"FR0;", ReplyKind::other, 14},
      {"ID009;", ReplyKind::other, 38},
      {"?;", ReplyKind::other, 0},
      {"fa00014195000;", ReplyKind::other, 0},
      {"F", ReplyKind::other, 14},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(replyKind(row.reply), row.kind) << row.reply;
    EXPECT_EQ(replyLength(row.reply[0]), row.length) << row.reply;
  }
  // Ties the length constants to the builders: a frequency of 0 is still padded to full width, so
  // the size doesn't depend on the value.
  EXPECT_EQ(infoReply(0).size(), kInfoLength);
  EXPECT_EQ(vfoReply('A', 0).size(), kVfoLength);
}

TEST(KenwoodReplies, OnlyTheExactFormsAreWellFormed) {
  struct Row {
    std::string reply;
    // At most one of these is true in a row, so a reply accepted by the wrong check fails the test
    // too.
    bool vfoA, vfoB, info;
  };
  const std::string info = infoReply(14'195'000);
  // The malformed rows each break one thing. FA0001419500X; keeps the 14 characters but has a
  // letter among the digits, while the rows with twelve and ten digits are one character too long
  // and too short. In the IF row, the 13 characters put in front replace IF and its eleven digits,
  // so the length stays 38 and only the last digit is wrong.
  const std::vector<Row> rows = {
      {vfoReply('A', 14'195'000), true, false, false},
      {vfoReply('B', 99'999'999'999), false, true, false},
      {vfoReply('A', 0), true, false, false},
      {"FA0001419500X;", false, false, false},
      {"FA 0014195000;", false, false, false},
      {"FA000141950000;", false, false, false},
      {"FA0001419500;", false, false, false},
      {"FA00014195000:", false, false, false},
      {"FC00014195000;", false, false, false},
      {info, false, false, true},
      {infoReply(144'200'000, '2', '1', '9', '1'), false, false, true},
      {"IF0001419500x" + info.substr(13), false, false, false},
      {info.substr(0, 37) + ":", false, false, false},
      {info + ";", false, false, false},
      {info.substr(1), false, false, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(wellFormedVfoReply(row.reply, ReplyKind::vfoA), row.vfoA) << row.reply;
    EXPECT_EQ(wellFormedVfoReply(row.reply, ReplyKind::vfoB), row.vfoB) << row.reply;
    EXPECT_EQ(wellFormedInfoReply(row.reply), row.info) << row.reply;
    // Asking the VFO check for the info kind must fail even for a well-formed IF reply.
    EXPECT_FALSE(wellFormedVfoReply(row.reply, ReplyKind::info)) << row.reply;
  }
}

// The rigctl service reads an IF reply as the tracker does, so a longer one is readable; a
// function or split field it cannot use is not.
TEST(KenwoodReplies, AnIfReplyIsReadableWithUsableFields) {
  struct Row {
    const char* name;
    std::string reply;
    bool readable;
  };
  const std::string info = infoReply(7'040'000, '2', '1');
  // Positions count from 1, so position 1 changes reply[0]; 0 must not be passed, as the
  // subtraction would wrap. Each call changes a fresh copy and leaves info intact for the other
  // rows.
  const auto with = [&info](std::size_t position, char c) {
    std::string reply = info;
    reply[position - 1] = c;
    return reply;
  };
  // FortyOne keeps 37 characters and adds four, so extra length before the semicolon is accepted,
  // whereas ThirtySeven is one short and NoEnd has the full 38 but no semicolon.
  const std::vector<Row> rows = {
      {"Plain", info, true},
      {"FortyOne", info.substr(0, 37) + "000;", true},
      {"VfoB", infoReply(7'040'000, '1', '0'), true},
      {"FunctionThree", with(kFunctionAt, '3'), false},
      {"FunctionLetter", with(kFunctionAt, 'X'), false},
      {"FunctionNul", with(kFunctionAt, '\0'), false},
      {"SplitTwo", with(kSplitAt, '2'), false},
      {"SplitBlank", with(kSplitAt, ' '), false},
      {"FrequencyLetter", with(kFrequencyAt + 10, 'x'), false},
      {"ThirtySeven", info.substr(0, 36) + ";", false},
      {"NoEnd", info.substr(0, 37) + "0", false},
      {"NotIf", "FA" + info.substr(2), false},
  };
  for (const Row& row : rows) EXPECT_EQ(readableInfoReply(row.reply), row.readable) << row.name;
}

TEST(KenwoodReplies, TheTailBehindStrayCharactersIsTheReply) {
  struct Row {
    const char* name;
    std::string text;
    ReplyKind kind;
    std::string reply;
  };
  const std::string info = infoReply(7'040'000, '1', '1');
  // An FA or FB tail must be well formed to count, but an IF tail passes with x in every place
  // between IF and the semicolon. Where no tail is found, the kind is other and the reply is
  // empty.
  const std::vector<Row> rows = {
      {"LineEndAheadOfFa", "\n" + vfoReply('A', 14'195'000), ReplyKind::vfoA,
       vfoReply('A', 14'195'000)},
      {"NoiseAheadOfFb", "\xff\x80" + vfoReply('B', 7'040'000), ReplyKind::vfoB,
       vfoReply('B', 7'040'000)},
      {"RefusalAheadOfFb", "?;" + vfoReply('B', 1), ReplyKind::vfoB, vfoReply('B', 1)},
      {"NoiseAheadOfIf", "\r" + info, ReplyKind::info, info},
      {"IfTailNeedsNoDigits", "\n" + std::string("IF") + std::string(35, 'x') + ";",
       ReplyKind::info, "IF" + std::string(35, 'x') + ";"},
      {"IfTailOnlyInALongerText", "XF" + info.substr(2), ReplyKind::other, ""},
      {"MalformedFaTail", "\nFA0001419500x;", ReplyKind::other, ""},
      {"ShortText", "\nFA1;", ReplyKind::other, ""},
      {"IfWithoutItsI", "\n" + info.substr(1), ReplyKind::other, ""},
  };
  for (const Row& row : rows) {
    const ReplyTail tail = replyTail(row.text);
    EXPECT_EQ(tail.kind, row.kind) << row.name;
    EXPECT_EQ(std::string(tail.reply), row.reply) << row.name;
  }
}

TEST(KenwoodReplies, TheIfFieldsStandWhereTheRadioPutsThem) {
  const std::string reply = infoReply(21'074'500, '2', '1', '7', '1');
  EXPECT_EQ(characterAt(reply, kTransmitAt, '?'), '1');
  EXPECT_EQ(characterAt(reply, kModeAt, '?'), '7');
  EXPECT_EQ(characterAt(reply, kFunctionAt, '?'), '2');
  EXPECT_EQ(characterAt(reply, kSplitAt, '?'), '1');
  EXPECT_EQ(frequencyField(reply), "00021074500");
  const std::string receiving = infoReply(21'074'500);
  EXPECT_EQ(characterAt(receiving, kTransmitAt, '?'), '0');
  EXPECT_EQ(characterAt(receiving, kSplitAt, '?'), '0');
  // The third argument comes back when the reply has no such position: IF; ends before the
  // function field, and 0 names nothing because positions start at 1.
  EXPECT_EQ(characterAt("IF;", kFunctionAt, '?'), '?');
  EXPECT_EQ(characterAt("IF;", 0, '?'), '?');
}

TEST(KenwoodReplies, TheFrequencyFieldIsElevenDigits) {
  struct Row {
    std::string field;
    // Zero is a valid frequency, so failure needs nullopt. The largest value, eleven nines,
    // doesn't fit in 32 bits.
    std::optional<std::uint64_t> hz;
  };
  // The row with the minus sign has the right eleven characters, so it is refused for the sign and
  // not for its length.
  const std::vector<Row> rows = {
      {"00014195000", 14'195'000},
      {"99999999999", kMaxFrequency},
      {"00000000000", 0},
      {"0001419500", std::nullopt},
      {"000141950000", std::nullopt},
      {"0001419500x", std::nullopt},
      {"-0014195000", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(readFrequency(row.field), row.hz) << row.field;
  EXPECT_EQ(frequencyField(vfoReply('B', 144'200'000)), "00144200000");
  // The field is cut out by position without checking for digits: a short reply yields what
  // follows its two letters, semicolon included, and readFrequency is what refuses it.
  EXPECT_EQ(frequencyField("FA00014;"), "00014;");
  EXPECT_EQ(frequencyField("F"), "");
}

}  // namespace
}  // namespace dorvane::kenwood
