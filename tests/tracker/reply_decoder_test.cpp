// SPDX-License-Identifier: GPL-3.0-or-later
// decodeReply: what each reply is decoded as, and what the state then holds.
#include "tracker/reply_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "support/replies.h"

namespace dorvane {
namespace {

using kenwood::ReplyKind;
using testing::infoReply;

// The state with one query of each kind outstanding, as in the steady run.
TrackerState outstanding() {
  TrackerState state;
  state.pendingIF = state.pendingFA = state.pendingFB = 1;
  return state;
}

TEST(IfReplyLayout, FunctionAndSplitDigitsStandWhereTheRadioPutsThem) {
  const std::string reply = infoReply(14'195'000, '1', '1');
  ASSERT_EQ(reply.size(), 38u);
  EXPECT_EQ(reply[30], '1');
  EXPECT_EQ(reply[32], '1');
}

struct DecodeCase {
  const char* name;
  std::string reply;
  ReplyKind kind;      // what it is decoded as
  std::string stored;  // what the latest reply of that kind then holds
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

// Each reply is stored as the latest of its kind and answers its query, and only that one; stray
// characters ahead of a reply hide its type, and a well-formed tail is decoded as the reply.
TEST_P(DecodeTest, StoresTheReplyAndCountsItsAnswer) {
  const DecodeCase& row = GetParam();
  TrackerState state = outstanding();
  EXPECT_EQ(decodeReply(state, Text(row.reply)), row.kind);
  EXPECT_EQ(state.pendingIF, row.kind == ReplyKind::info ? 0 : 1);
  EXPECT_EQ(state.pendingFA, row.kind == ReplyKind::vfoA ? 0 : 1);
  EXPECT_EQ(state.pendingFB, row.kind == ReplyKind::vfoB ? 0 : 1);
  EXPECT_EQ(state.queries[kQueryIF].answered, row.kind == ReplyKind::info ? 1u : 0u);
  EXPECT_EQ(state.queries[kQueryFA].answered, row.kind == ReplyKind::vfoA ? 1u : 0u);
  EXPECT_EQ(state.queries[kQueryFB].answered, row.kind == ReplyKind::vfoB ? 1u : 0u);
  EXPECT_EQ(state.lastInfo, Text(row.kind == ReplyKind::info ? row.stored : ""));
  EXPECT_EQ(state.lastVfoA, Text(row.kind == ReplyKind::vfoA ? row.stored : ""));
  EXPECT_EQ(state.lastVfoB, Text(row.kind == ReplyKind::vfoB ? row.stored : ""));
}

const std::string kInfo = infoReply(14'195'000);

INSTANTIATE_TEST_SUITE_P(
    Replies, DecodeTest,
    ::testing::Values(
        DecodeCase{"Info", kInfo, ReplyKind::info, kInfo},
        DecodeCase{"ShortInfo", "IF00014195000;", ReplyKind::info, "IF00014195000;"},
        DecodeCase{"VfoA", "FA00014195000;", ReplyKind::vfoA, "FA00014195000;"},
        DecodeCase{"VfoB", "FB00014200000;", ReplyKind::vfoB, "FB00014200000;"},
        DecodeCase{"ShortVfo", "FA1;", ReplyKind::vfoA, "FA1;"},
        DecodeCase{"NonDigitsKeptAsReceived", "FBabcdefghijk;", ReplyKind::vfoB, "FBabcdefghijk;"},
        // A visible type is decoded as it stands, whatever its tail.
        DecodeCase{"VisibleTypeAheadOfAnother", "FA0FB00014190000;", ReplyKind::vfoA,
                   "FA0FB00014190000;"},
        DecodeCase{"SmallVfoLetters", "fa00014195000;", ReplyKind::other, ""},
        DecodeCase{"SmallInfoLetters", "if00014195000;", ReplyKind::other, ""},
        DecodeCase{"OtherCommand", "AI0;", ReplyKind::other, ""},
        DecodeCase{"Refusal", "?;;;", ReplyKind::other, ""},
        DecodeCase{"NulAheadOfFb", std::string("\0FB00014190000;", 15), ReplyKind::vfoB,
                   "FB00014190000;"},
        DecodeCase{"LineEndAheadOfFa", "\r\nFA00014195000;", ReplyKind::vfoA, "FA00014195000;"},
        DecodeCase{"NoiseAheadOfIf", "\xff\x7f" + kInfo, ReplyKind::info, kInfo},
        DecodeCase{"ManyStrayCharacters", "zz\x1b[0mFA00FA00014195000;", ReplyKind::vfoA,
                   "FA00014195000;"},
        DecodeCase{"AReplyCutShortAheadOfIt", "FX00FB00014190000;", ReplyKind::vfoB,
                   "FB00014190000;"},
        DecodeCase{"TenDigits", "\nFA0001419500;", ReplyKind::other, ""},
        DecodeCase{"TwelveDigits", "\nFB000141900000;", ReplyKind::other, ""},
        DecodeCase{"LetterInTheField", "\nFA0001419500x;", ReplyKind::other, ""},
        DecodeCase{"SmallLettersBehindStrayCharacters", "\nfa00014195000;", ReplyKind::other, ""},
        DecodeCase{"InfoWithoutItsI", "\n" + kInfo.substr(1), ReplyKind::other, ""},
        DecodeCase{"OnlyStrayCharacters", "\n\n\n\n;", ReplyKind::other, ""},
        // The start of a reply cut short (a power cycle), then a whole one.
        DecodeCase{"InfoCutShortThenWhole", "IF0001419" + kInfo, ReplyKind::info, kInfo},
        DecodeCase{"InfoCutAtItsKindThenWhole", "IF" + kInfo, ReplyKind::info, kInfo},
        DecodeCase{"VfoACutShortThenWhole", "FA00014FA00007074000;", ReplyKind::vfoA,
                   "FA00007074000;"},
        DecodeCase{"VfoBCutShortThenWhole", "FB0001420FB00014190000;", ReplyKind::vfoB,
                   "FB00014190000;"},
        DecodeCase{"TooLongWithAMalformedTail", "FA00014FA0001419500x;", ReplyKind::vfoA,
                   "FA00014FA0001419500x;"},
        DecodeCase{"InfoCutShortThenAVfoReply", "IF0001419FA00014195000;", ReplyKind::info,
                   "IF0001419FA00014195000;"},
        DecodeCase{"VfoCutShortThenAnInfoReply", "FA000" + kInfo, ReplyKind::vfoA,
                   "FA000" + kInfo}),
    [](const auto& info) { return std::string(info.param.name); });

// An IF reply whose function character cannot be read as a number is taken as nothing, as a
// lost reply, and counted as malformed; any other character there is decoded.
TEST(Decode, AnInfoReplyWithAnUnreadableFunctionIsTakenAsLost) {
  TrackerState state = outstanding();
  std::string reply = kInfo;
  reply[30] = '%';
  EXPECT_EQ(decodeReply(state, Text(reply)), std::nullopt);
  EXPECT_EQ(decodeReply(state, Text("\n" + reply)), std::nullopt);      // behind stray characters
  EXPECT_EQ(decodeReply(state, Text("IF0001" + reply)), std::nullopt);  // behind a cut reply
  EXPECT_EQ(state.pendingIF, 1);
  EXPECT_EQ(state.queries[kQueryIF].answered, 0u);
  EXPECT_EQ(state.lastInfo, Text(""));
  EXPECT_EQ(state.malformedInARow, 3);
  for (const char function : {'9', 'x', ' ', '#', '!', '-', '&'}) {
    TrackerState state = outstanding();
    std::string reply = kInfo;
    reply[30] = function;
    EXPECT_EQ(decodeReply(state, Text(reply)), ReplyKind::info) << function;
    EXPECT_EQ(state.pendingIF, 0) << function;
  }
}

TEST(Decode, AnAnswerNeverTakesTheCountBelowZero) {
  TrackerState state;
  EXPECT_EQ(decodeReply(state, "FA00014195000;"), ReplyKind::vfoA);
  EXPECT_EQ(state.pendingFA, 0);
  EXPECT_EQ(state.queries[kQueryFA].answered, 1u);
}

// Replies the tracker cannot use are counted in a row, for the screen to tell; a well-formed
// reply of any kind ends the run of malformed ones and of refusals.
TEST(Decode, CountsMalformedRepliesInARowUntilAWellFormedOne) {
  TrackerState state;
  state.refusedInARow = 2;
  const struct {
    const char* reply;
    int malformed;
    int refused;
  } steps[] = {{"FA12;", 1, 2},
               {"AI0;", 2, 2},
               {"IF00014195000;", 3, 2},
               {"\nFA0001419500;", 4, 2},
               {"FB00014190000;", 0, 0},
               {"FBabcdefghijk;", 1, 0},
               {kInfo.c_str(), 0, 0},
               {"FA0FB00014190000;", 1, 0},
               {"\r\nFA00014195000;", 0, 0}};
  for (const auto& step : steps) {
    decodeReply(state, step.reply);
    EXPECT_EQ(state.malformedInARow, step.malformed) << step.reply;
    EXPECT_EQ(state.refusedInARow, step.refused) << step.reply;
  }
}

}  // namespace
}  // namespace dorvane
