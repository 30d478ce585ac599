// SPDX-License-Identifier: GPL-3.0-or-later
// TrackerCore, fed as the poll loop feeds it on a clock the test moves: what each reply is taken
// as, and the loop's decisions (what goes out for each reply, key and second of silence) as
// scripts of events and the commands each sends.
#include "tracker/core/tracker_core.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core_run.h"
#include "support/replies.h"

namespace dorvane {
namespace {

using namespace std::chrono_literals;
using kenwood::ReplyKind;
using testing::CoreRun;
using testing::infoReply;

const std::string kInfo = "IF00014195000     +00000000002000000000;";
const std::string kVfoA = "FA00014195000;";
const std::string kVfoB = "FB00014200000;";
const std::string kAltX = std::string("\0-", 2);

// One event of a script and the commands it sends.
struct Step {
  enum Kind { radio, key, wait } kind;
  std::string text;                  // the radio's characters, or the key text
  std::chrono::milliseconds time{};  // of a wait
  std::string sent;
};
Step radio(std::string text, std::string sent) {
  return {Step::radio, std::move(text), {}, std::move(sent)};
}
Step key(std::string text, std::string sent = "") {
  return {Step::key, std::move(text), {}, std::move(sent)};
}
Step after(std::chrono::milliseconds time, std::string sent) {
  return {Step::wait, "", time, std::move(sent)};
}
// The reply brings its own query again.
Step answered(const std::string& reply) {
  return radio(reply, reply.substr(0, 2) + ";");
}

struct Script {
  const char* name;
  std::vector<Step> steps;
};

class LoopDecisionTest : public ::testing::TestWithParam<Script> {};

TEST_P(LoopDecisionTest, SendsWhatEachEventAsksFor) {
  CoreRun run;
  run.start();
  ASSERT_EQ(run.sent(), "AI0;IF;FA;FB;");
  int number = 0;
  for (const Step& step : GetParam().steps) {
    ++number;
    switch (step.kind) {
      case Step::radio:
        run.fromRadio(step.text);
        break;
      case Step::key:
        run.key(step.text);
        break;
      case Step::wait:
        run.pass(step.time);
        break;
    }
    ASSERT_EQ(run.sent(), step.sent) << "step " << number << " of " << GetParam().name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, LoopDecisionTest,
    ::testing::Values(
        Script{"AnsweredQueriesAreAskedAgainInTheNextTurn",
               {answered(kVfoA), answered(kVfoB), answered(kInfo)}},
        // Decoded, "FA;" would clear the FA flag and bring the query again.
        Script{"RepliesShorterThanFourCharactersAreDropped",
               {radio("FA;", ""), radio("X;", ""), answered(kVfoB)}},
        Script{"ALineEndAheadOfAReplyNoLongerFreezesItsQuery",
               {radio("\r\n" + kVfoA, "FA;"), radio(std::string("\0FB00014200000;", 15), "FB;")}},
        // The space bar switches tracking on; the next FA reply retunes VFO B, and IF,
        // unanswered while FA and FB have each been answered twice since it went out, goes out
        // again with FB.
        Script{"TheSpaceBarThenAnFaReplyRetunesVfoB",
               {answered(kVfoA), radio("FB00014190000;", "FB;"), key(" "),
                radio("FA00014197500;", "FB00014192500;FA;"), radio("FB00014192500;", "IF;FB;")}},
        // (A reply that repeated the last one would be taken for the same reply sent twice.)
        Script{"TrackingRetunesVfoBAfterEveryFaReplyBeforeTheNextQueries",
               {answered(kVfoA), radio("FB00014190000;", "FB;"), key(" "),
                radio("FA00014197500;", "FB00014192500;FA;"),
                radio("FA00014198000;", "FB00014193000;FA;"), key(" "),
                // IF, never answered, goes out again now that FA has been answered four times.
                radio("FA00014199000;", "IF;FA;")}},
        // A refused query is lost: once each of the other two has been answered twice it goes
        // out again; the count holds the refused one, which could yet come late, until the other
        // two show by their replies that nothing of it is still to come; then one of each.
        Script{"ARefusedQueryIsSentAgainAndTheLoopSettlesBackToOneOfEach",
               {answered(kInfo), radio("?;", ""), answered(kVfoB), answered(kInfo),
                radio(kVfoB, "FA;FB;"), radio(kVfoA, ""), answered(kInfo), answered(kVfoB),
                answered(kInfo), radio(kVfoB, "FA;FB;"), answered(kInfo), answered(kVfoA),
                answered(kVfoB), answered(kInfo)}},
        // A reply the radio sends twice answers one query, before and after the replies still
        // owed ahead of it.
        Script{"AReplySentTwiceStartsNoSecondQuery",
               {radio(kInfo + kInfo, "IF;"), radio(kVfoA + kVfoA + kVfoA, "FA;"),
                radio(kVfoB + kVfoB, "FB;"), radio(kInfo + kInfo, "IF;"),
                radio(kVfoA + kVfoA, "FA;"), radio(kVfoB + kVfoB, "FB;")}},
        // A reply nobody asked for, taken for the answer it stands ahead of, lets one query go
        // early; the reply owed to the early one brings none, and the loop is back to one of each.
        Script{"AnExtraReplyTakenForAnAnswerLeavesOneInFlightAgain",
               {answered(kInfo), radio("FA00014199000;", "FA;"), answered(kVfoA), answered(kVfoB),
                answered(kInfo), radio(kVfoA, ""), answered(kVfoA), answered(kVfoB),
                answered(kInfo), answered(kVfoA)}},
        // A query sent again whose first reply was only late: one query follows both replies.
        Script{"ALateReplyToAQuerySentAgainLeavesOneInFlight",
               {answered(kInfo), answered(kVfoB), answered(kInfo), radio(kVfoB, "FA;FB;"),
                radio(kVfoA, ""), radio(kVfoA, "FA;"), radio("FA00014196000;", "FA;")}},
        // A silent radio is asked again every second; one switched off and on again comes back
        // by itself: its first replies answer the queries sent while it was off, one more quiet
        // second lets go of those, and then each reply brings exactly one query.
        Script{"ASilentRadioIsAskedAgainEachSecondAndComesBackByItself",
               {after(999ms, ""), after(1ms, "IF;FA;FB;"), after(1s, "IF;FA;FB;"),
                radio(kInfo + kVfoA + kVfoB, ""), after(1s, "IF;FA;FB;"), answered(kInfo),
                answered(kVfoA), answered(kVfoB), answered(kInfo)}},
        // The silence counts from the radio's latest character, not from the queries.
        Script{"TheNextQueriesComeOneSecondAfterTheLastCharacter",
               {after(500ms, ""), radio("F", ""), after(999ms, ""), after(1ms, "IF;FA;FB;"),
                after(999ms, ""), after(1ms, "IF;FA;FB;")}},
        Script{"LateRepliesAfterASilentSecondLeaveOneOfEachInFlight",
               {after(1s, "IF;FA;FB;"), radio(kInfo + kVfoA + kVfoB, ""),
                radio(kInfo + kVfoA + kVfoB, "IF;FA;FB;"), answered(kVfoB), answered(kInfo),
                answered(kVfoA)}},
        // Keys act while the radio sends nothing; Alt-X sends nothing more.
        Script{"KeysActWhileTheRadioIsSilent",
               {answered(kVfoA), radio("FB00014190000;", "FB;"), key(" "), key(kAltX)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoopDecisions, AltXEndsTheRunAndTheSpaceBarSwitchesTracking) {
  CoreRun run;
  run.start();
  run.fromRadio(kVfoA + "FB00014190000;");
  run.key(" ");
  EXPECT_TRUE(run.core.tracking().on());
  EXPECT_TRUE(run.last().trackingChanged);
  EXPECT_TRUE(run.redrawn().tracking);
  run.key(kAltX);
  EXPECT_TRUE(run.last().end);
  run.fromRadio("FA0001");  // Alt-X in the middle of a reply ends the run as well
  run.key(kAltX);
  EXPECT_TRUE(run.last().end);
}

// By the line's clock: the reason comes when 3 s have passed without a reply, not before, counts
// on once a second, and goes with the next reply.
TEST(LoopDecisions, TheReasonComesAfterThreeSecondsWithoutAReply) {
  CoreRun run{{4800, "/dev/ttyUSB0", 0}};
  run.start();
  run.fromRadio(kVfoA);
  run.redrawn();
  run.pass(2999ms, 1ms);
  EXPECT_EQ(run.core.health().reason(), Reason{});
  EXPECT_FALSE(run.redrawn().reason);
  run.pass(1ms);
  EXPECT_EQ(run.core.health().reason(), (Reason{Reason::silent, 3}));
  EXPECT_TRUE(run.redrawn().reason);
  run.pass(999ms, 1ms);
  EXPECT_FALSE(run.redrawn().reason) << "drawn again while it says the same";
  run.pass(1ms);
  EXPECT_EQ(run.core.health().reason(), (Reason{Reason::silent, 4}));
  run.fromRadio(kVfoB);
  EXPECT_EQ(run.core.health().reason(), Reason{});
  EXPECT_TRUE(run.redrawn().reason);
}

// Refusals and malformed replies in a row give the reason while characters still come.
TEST(LoopDecisions, RepliesRefusedOrMalformedInARowGiveTheReason) {
  CoreRun run;
  run.start();
  for (int i = 0; i < 4; ++i) run.fromRadio("?;");
  EXPECT_EQ(run.core.health().reason(), (Reason{Reason::refused, 4}));
  run.fromRadio(kVfoA);
  EXPECT_EQ(run.core.health().reason(), Reason{});
  for (int i = 0; i < 4; ++i) run.fromRadio("ID00" + std::to_string(i) + ";");
  EXPECT_EQ(run.core.health().reason(), (Reason{Reason::malformed, 4}));
  EXPECT_EQ(run.guestReplies().size(), 9u) << "each refusal and each reply goes to the guests";
}

// IF replies whose fields cannot be read are counted in a row, FA and FB replies between them
// leaving the count as it stands, and give the reason with the length of the latest; one whose
// fields can be read ends the row. The forms of 37 to 41 characters are read by their tail.
TEST(LoopDecisions, InfoRepliesWhoseFieldsCannotBeReadGiveTheReason) {
  const std::string info = infoReply(14'195'000);
  const std::string rit = info.substr(18, 5);  // the RIT/XIT offset field
  const std::string before = info.substr(0, 18);
  const std::string after = info.substr(23);
  const struct {
    const char* name;
    std::string reply;
    bool counted;
  } rows[] = {
      {"the radio's 38", info, false},
      {"a field one shorter (37)", before + rit.substr(1) + after, false},
      {"three more digits (41)", before + "000" + rit + after, false},
      {"36 characters", before + rit.substr(2) + after, true},
      {"42 characters", before + "0000" + rit + after, true},
      {"a function that is no number", info.substr(0, 30) + "%" + info.substr(31), true},
      {"a function beyond the display's", info.substr(0, 30) + "7" + info.substr(31), true},
      {"too short for its fields", "IF00014195000;", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CoreRun run;
    run.start();
    for (int i = 0; i < 4; ++i) run.fromRadio(row.reply + kVfoA + kVfoB);
    EXPECT_EQ(run.core.health().unreadableInfoInARow(), row.counted ? 4 : 0);
    const Reason reason = run.core.health().reason();
    if (row.counted) {
      EXPECT_EQ(reason,
                (Reason{Reason::unreadableInfo, 4, static_cast<long long>(row.reply.size())}));
    } else {
      EXPECT_EQ(reason, Reason{});
      EXPECT_EQ(run.core.report().mode(), '2');
      EXPECT_EQ(run.core.report().function(), Text("0"));
    }
    run.fromRadio(info);
    EXPECT_EQ(run.core.health().unreadableInfoInARow(), 0);
    EXPECT_EQ(run.core.health().reason(), Reason{});
  }
}

// Characters without a ";" beyond the longest reply are dropped and counted, whatever their
// number, and the reason says so while they come; a reply behind them is read whole and ends it.
TEST(LoopDecisions, GarbageWithoutASemicolonIsDroppedAndCounted) {
  CoreRun run;
  run.start();
  run.sent();
  const std::size_t garbage = 100'000;
  run.fromRadio(std::string(garbage, 'x'));
  const long long dropped = run.core.health().garbageDropped();
  EXPECT_GE(dropped, static_cast<long long>(garbage - 2 * kenwood::kLongestReply));
  EXPECT_LE(dropped, static_cast<long long>(garbage - kenwood::kLongestReply));
  EXPECT_EQ(run.core.health().reason(), (Reason{Reason::garbage, dropped}));
  EXPECT_EQ(run.sent(), "");
  run.fromRadio(kVfoA);
  EXPECT_EQ(run.sent(), "FA;");
  EXPECT_EQ(run.core.report().lastVfoA(), Text(kVfoA));
  EXPECT_EQ(run.core.health().reason(), Reason{});
  // Nothing is dropped while the longest reply could still stand whole at the end of the text.
  EXPECT_EQ(run.core.garbageAhead(2 * kenwood::kLongestReply - 1), 0u);
  const std::string longest = "IF000140740000001000+0000000000030000000;";
  ASSERT_EQ(longest.size(), kenwood::kLongestReply);
  run.fromRadio(std::string(2 * kenwood::kLongestReply, 'x') + longest);
  EXPECT_EQ(run.core.report().lastInfo(), Text(longest));
}

// A silent second in the middle of a reply drops what came of it: the queries owed go out again
// and the next reply is read whole.
TEST(LoopDecisions, ASilentSecondDropsAReplyBegun) {
  CoreRun run;
  run.start();
  run.sent();
  run.fromRadio("FA0001");
  run.pass(1s);
  EXPECT_EQ(run.sent(), "IF;FA;FB;");
  run.fromRadio("F00014195000;");  // would make one reply with what came before the second
  EXPECT_EQ(run.core.report().lastVfoA(), Text(""));
}

// A command dorvane sent that no radio sends back, coming back as it went out, shows an echoing
// line (a loopback plug, an interface with echo on); a reply that reads like a command sent (an
// FA reply after a guest set VFO A) does not, nor a guest's "TX;", which some radio may answer so.
TEST(LoopDecisions, ACommandComingBackAsSentShowsAnEchoingLine) {
  struct Row {
    const char* text;
    bool echoes;
  };
  const std::vector<Row> rows = {
      {"AI0;", true}, {"IF;", true},   {"FA;", true}, {"FB;", true}, {"FA00014195000;", false},
      {"TX;", false}, {"PS1;", false}, {"?;", false},
  };
  for (const Row& row : rows) {
    CoreRun run;
    run.start();
    run.guestCommands("FA00014195000;");
    run.fromRadio(row.text);
    EXPECT_EQ(run.last().echoes, row.echoes) << row.text;
  }
  CoreRun run;
  run.start();
  run.guestCommands("TX;");
  run.fromRadio("TX;");
  EXPECT_FALSE(run.last().echoes);
}

// The core with one query of each kind in flight, as in the steady run; a text taken as the loop
// takes a reply, without the turn that follows.
CoreRun started() {
  CoreRun run;
  run.start();
  run.sent();
  return run;
}
Actions take(CoreRun& run, const std::string& text) {
  run.core.replyEnded(Text(text));
  return run.core.takeReply(Text(text));
}

struct DecodeCase {
  const char* name;
  std::string reply;
  ReplyKind kind;      // what it is taken as
  std::string stored;  // what the latest reply of that kind then holds
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

// Each reply is stored as the latest of its kind and answers its query, and only that one; stray
// characters ahead of a reply hide its type, and a well-formed tail is taken as the reply.
TEST_P(DecodeTest, StoresTheReplyAndCountsItsAnswer) {
  const DecodeCase& row = GetParam();
  CoreRun run = started();
  take(run, row.reply);
  const QueryBook& book = run.core.book();
  const RadioReport& report = run.core.report();
  EXPECT_EQ(book.outstanding(kQueryIF), row.kind == ReplyKind::info ? 0u : 1u);
  EXPECT_EQ(book.outstanding(kQueryFA), row.kind == ReplyKind::vfoA ? 0u : 1u);
  EXPECT_EQ(book.outstanding(kQueryFB), row.kind == ReplyKind::vfoB ? 0u : 1u);
  EXPECT_EQ(book.record(kQueryIF).answered, row.kind == ReplyKind::info ? 1u : 0u);
  EXPECT_EQ(book.record(kQueryFA).answered, row.kind == ReplyKind::vfoA ? 1u : 0u);
  EXPECT_EQ(book.record(kQueryFB).answered, row.kind == ReplyKind::vfoB ? 1u : 0u);
  EXPECT_EQ(report.lastInfo(), Text(row.kind == ReplyKind::info ? row.stored : ""));
  EXPECT_EQ(report.lastVfoA(), Text(row.kind == ReplyKind::vfoA ? row.stored : ""));
  EXPECT_EQ(report.lastVfoB(), Text(row.kind == ReplyKind::vfoB ? row.stored : ""));
}

const std::string kWholeInfo = infoReply(14'195'000);

INSTANTIATE_TEST_SUITE_P(
    Replies, DecodeTest,
    ::testing::Values(
        DecodeCase{"Info", kWholeInfo, ReplyKind::info, kWholeInfo},
        DecodeCase{"ShortInfo", "IF00014195000;", ReplyKind::info, "IF00014195000;"},
        DecodeCase{"VfoA", "FA00014195000;", ReplyKind::vfoA, "FA00014195000;"},
        DecodeCase{"VfoB", "FB00014200000;", ReplyKind::vfoB, "FB00014200000;"},
        DecodeCase{"ShortVfo", "FA1;", ReplyKind::vfoA, "FA1;"},
        DecodeCase{"NonDigitsKeptAsReceived", "FBabcdefghijk;", ReplyKind::vfoB, "FBabcdefghijk;"},
        // A visible type is taken as it stands, whatever its tail.
        DecodeCase{"VisibleTypeAheadOfAnother", "FA0FB00014190000;", ReplyKind::vfoA,
                   "FA0FB00014190000;"},
        DecodeCase{"SmallVfoLetters", "fa00014195000;", ReplyKind::other, ""},
        DecodeCase{"SmallInfoLetters", "if00014195000;", ReplyKind::other, ""},
        DecodeCase{"OtherCommand", "PS1;", ReplyKind::other, ""},
        DecodeCase{"Refusal", "?;;;", ReplyKind::other, ""},
        DecodeCase{"NulAheadOfFb", std::string("\0FB00014190000;", 15), ReplyKind::vfoB,
                   "FB00014190000;"},
        DecodeCase{"LineEndAheadOfFa", "\r\nFA00014195000;", ReplyKind::vfoA, "FA00014195000;"},
        DecodeCase{"NoiseAheadOfIf", "\xff\x7f" + kWholeInfo, ReplyKind::info, kWholeInfo},
        DecodeCase{"ManyStrayCharacters", "zz\x1b[0mFA00FA00014195000;", ReplyKind::vfoA,
                   "FA00014195000;"},
        DecodeCase{"AReplyCutShortAheadOfIt", "FX00FB00014190000;", ReplyKind::vfoB,
                   "FB00014190000;"},
        DecodeCase{"TenDigits", "\nFA0001419500;", ReplyKind::other, ""},
        DecodeCase{"TwelveDigits", "\nFB000141900000;", ReplyKind::other, ""},
        DecodeCase{"LetterInTheField", "\nFA0001419500x;", ReplyKind::other, ""},
        DecodeCase{"SmallLettersBehindStrayCharacters", "\nfa00014195000;", ReplyKind::other, ""},
        DecodeCase{"InfoWithoutItsI", "\n" + kWholeInfo.substr(1), ReplyKind::other, ""},
        DecodeCase{"OnlyStrayCharacters", "\n\n\n\n;", ReplyKind::other, ""},
        // The start of a reply cut short (a power cycle), then a whole one.
        DecodeCase{"InfoCutShortThenWhole", "IF0001419" + kWholeInfo, ReplyKind::info, kWholeInfo},
        DecodeCase{"InfoCutAtItsKindThenWhole", "IF" + kWholeInfo, ReplyKind::info, kWholeInfo},
        DecodeCase{"VfoACutShortThenWhole", "FA00014FA00007074000;", ReplyKind::vfoA,
                   "FA00007074000;"},
        DecodeCase{"VfoBCutShortThenWhole", "FB0001420FB00014190000;", ReplyKind::vfoB,
                   "FB00014190000;"},
        DecodeCase{"TooLongWithAMalformedTail", "FA00014FA0001419500x;", ReplyKind::vfoA,
                   "FA00014FA0001419500x;"},
        DecodeCase{"InfoCutShortThenAVfoReply", "IF0001419FA00014195000;", ReplyKind::info,
                   "IF0001419FA00014195000;"},
        DecodeCase{"VfoCutShortThenAnInfoReply", "FA000" + kWholeInfo, ReplyKind::vfoA,
                   "FA000" + kWholeInfo}),
    [](const auto& info) { return std::string(info.param.name); });

// An IF reply whose function character cannot be read as a number is taken as nothing, as a
// lost reply, and counted as malformed; any other character there is taken.
TEST(Decode, AnInfoReplyWithAnUnreadableFunctionIsTakenAsLost) {
  CoreRun run = started();
  std::string reply = kWholeInfo;
  reply[30] = '%';
  take(run, reply);
  take(run, "\n" + reply);      // behind stray characters
  take(run, "IF0001" + reply);  // behind a cut reply
  EXPECT_EQ(run.core.book().outstanding(kQueryIF), 1u);
  EXPECT_EQ(run.core.book().record(kQueryIF).answered, 0u);
  EXPECT_EQ(run.core.report().lastInfo(), Text(""));
  EXPECT_EQ(run.core.health().malformedInARow(), 3);
  EXPECT_TRUE(run.guestReplies().empty());
  for (const char function : {'9', 'x', ' ', '#', '!', '-', '&'}) {
    CoreRun fresh = started();
    std::string readable = kWholeInfo;
    readable[30] = function;
    take(fresh, readable);
    EXPECT_EQ(fresh.core.book().outstanding(kQueryIF), 0u) << function;
  }
}

// Replies the tracker cannot use are counted in a row, for the screen to tell; a well-formed
// reply of any kind ends the run of malformed ones and of refusals.
TEST(Decode, CountsMalformedRepliesInARowUntilAWellFormedOne) {
  CoreRun run;
  run.start();
  run.fromRadio("?;?;");
  const struct {
    std::string reply;
    int malformed;
    int refused;
  } steps[] = {{"FA12;", 1, 2},
               {"PS1;", 2, 2},
               {"IF00014195000;", 3, 2},
               {"\nFA0001419500;", 4, 2},
               {"FB00014190000;", 0, 0},
               {"FBabcdefghijk;", 1, 0},
               {kWholeInfo, 0, 0},
               {"FA0FB00014190000;", 1, 0},
               {"\r\nFA00014195000;", 0, 0}};
  for (const auto& step : steps) {
    run.fromRadio(step.reply);
    EXPECT_EQ(run.core.health().malformedInARow(), step.malformed) << step.reply;
    EXPECT_EQ(run.core.health().refusedInARow(), step.refused) << step.reply;
  }
}

// Only a taken reply redraws: the marks and its own lines, the mode row when the IF reply
// changes the mode or the transmit mark.
TEST(Decode, ATakenReplyRedrawsTheMarksAndItsLines) {
  CoreRun run = started();
  EXPECT_EQ(take(run, kWholeInfo).redraw, (Redraw{.activity = true, .info = true, .mode = true}));
  EXPECT_EQ(take(run, kVfoA).redraw, (Redraw{.activity = true, .vfoA = true}));
  EXPECT_EQ(take(run, kVfoB).redraw, (Redraw{.activity = true, .vfoB = true}));
  EXPECT_EQ(take(run, "PS1;").redraw, Redraw{});
  EXPECT_EQ(take(run, kVfoA).redraw, Redraw{}) << "a reply none of whose queries is in flight";
}

// A guest's commands go out as they are, for the guest; "TX;" keys the transmitter and "RX;"
// unkeys it; while tracking a VFO B set moves the offset and the guests hear of it. The run's
// end unkeys a transmitter still keyed.
TEST(GuestCommands, GoOutForTheGuestAndKeyTheTransmitterOnce) {
  CoreRun run;
  run.start();
  run.fromRadio(kVfoA + "FB00014190000;");
  run.sent();
  const QueriesInFlight inFlight = run.guestCommands("TX;", "rigctl client 1");
  EXPECT_EQ(run.sent(), "TX;");
  EXPECT_EQ(run.last().sends.front(), (Send{Text("TX;"), "rigctl client 1", true}));
  EXPECT_TRUE(run.core.transmitterKeyed());
  EXPECT_EQ(inFlight.info, 1);
  EXPECT_EQ(inFlight.vfoA + inFlight.vfoB, 2);
  run.guestCommands("MD2;", "rigctl client 1");
  EXPECT_EQ(run.last().sends.front().keying, std::nullopt);
  run.key(" ");
  run.guestCommands("FB00014193000;", "rigctl client 2");
  EXPECT_TRUE(run.last().trackingChanged);
  EXPECT_EQ(run.core.tracking().offset(), 2000);
  EXPECT_EQ(run.core.unkeyTransmitter().sends.front(), (Send{Text("RX;"), "", false}));
  EXPECT_FALSE(run.core.transmitterKeyed());
  EXPECT_TRUE(run.core.unkeyTransmitter().sends.empty());
}

// The transmit limit, counted from the keying whether the client that keyed stays or goes: then
// the tracker's own "RX;" goes out, once. A "RX;" before it, from any client, ends the count; a
// second "TX;" while keyed does not start it again; 0 is no limit.
TEST(TransmitLimit, UnkeysAtTheLimitCountedFromTheKeying) {
  const struct {
    const char* name;
    int limit;                   // seconds, 0 for none
    std::optional<int> gone;     // the second the keying client leaves
    std::optional<int> unkey;    // the second a client's "RX;" goes out
    std::optional<int> rekey;    // the second another client's "TX;" goes out
    std::optional<int> limitAt;  // the second the tracker's "RX;" goes out
  } rows[] = {
      {"the client stays", 180, {}, {}, {}, 180},
      {"the client leaves", 180, 10, {}, {}, 180},
      {"the client leaves at once", 2, 0, {}, {}, 2},
      {"a shorter limit", 1, {}, {}, {}, 1},
      {"a client unkeys first", 5, 1, 3, {}, {}},
      {"keyed again while keyed", 5, {}, {}, 3, 5},
      {"no limit", 0, 10, {}, {}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CoreRun run({4800, "/dev/ttyS0", 0, std::chrono::seconds(row.limit)});
    std::vector<Send> unkeys;
    run.onActions = [&unkeys](const Actions& actions) {
      for (const Send& send : actions.sends) {
        if (send.keying == false) unkeys.push_back(send);
      }
    };
    run.start();
    run.guestCommands("TX;", "rigctl client 1");
    run.sent();
    if (row.gone == 0) run.keyerGone(true);
    std::optional<int> limitAt;
    for (int second = 1; second <= 3700; ++second) {
      run.pass(1s);
      if (run.sent().find("RX;") != std::string::npos) {
        EXPECT_FALSE(limitAt) << "a second RX; at " << second;
        limitAt = second;
        EXPECT_EQ(unkeys, (std::vector<Send>{{Text("RX;"), "", false}}));
        EXPECT_FALSE(run.core.transmitterKeyed());
        EXPECT_FALSE(run.core.keyerGone());
      }
      if (row.gone == second) run.keyerGone(true);
      if (row.unkey == second) run.guestCommands("RX;", "rigctl client 2");
      if (row.rekey == second) run.guestCommands("TX;", "rigctl client 2");
      run.sent();
    }
    EXPECT_EQ(limitAt, row.limitAt);
  }
}

// While keyed, the mode row shows the seconds keyed, redrawn as they change, and once the client
// that keyed has gone that too, with the limit; unkeyed, the row is as it was, the rest blanked.
// A client that leaves when nothing is keyed changes nothing.
TEST(TransmitLimit, TheKeyerGoneIsToldOnlyWhileKeyed) {
  CoreRun run;
  run.start();
  run.keyerGone(true);
  EXPECT_FALSE(run.core.keyerGone());
  EXPECT_FALSE(run.redrawn().mode);
  run.guestCommands("TX;", "rigctl client 1");
  EXPECT_TRUE(run.redrawn().mode);
  run.pass(400ms);
  EXPECT_FALSE(run.redrawn().mode) << "the same second";
  run.pass(600ms);
  EXPECT_TRUE(run.redrawn().mode);
  EXPECT_EQ(run.core.keyedSeconds(), 1);
  run.keyerGone(true);
  EXPECT_TRUE(run.core.keyerGone());
  EXPECT_TRUE(run.redrawn().mode);
  run.guestCommands("RX;", "rigctl client 2");
  EXPECT_FALSE(run.core.keyerGone());
  EXPECT_TRUE(run.redrawn().mode);
}

// Tracking from the start: with an offset it is on at once and the first FA reply brings the
// VFO B command; without one it goes on with the first well-formed FA and FB replies, at the
// offset between them, whichever comes last, and the next FA reply retunes; a key that switches
// tracking first has the say.
struct FromStartCase {
  const char* name;
  std::optional<double> offset;     // VFO A minus VFO B
  std::vector<std::string> before;  // keys, then replies, before the FA reply looked at
  bool onAfterStart;
  float offsetThen;
  std::string afterNextVfoA;  // what goes out right after the next FA reply
};

TEST(TrackFromStart, TracksAtTheOffsetGivenOrTakesItFromTheFirstReplies) {
  const std::string vfoB = "FB00014190000;";
  const std::vector<FromStartCase> cases = {
      {"an offset: VFO B 5 kHz above", -5000, {}, true, -5000, "FB00014200000;"},
      {"offset 0", 0.0, {}, true, 0, "FB00014195000;"},
      {"no offset: FA then FB", std::nullopt, {kVfoA, vfoB}, false, 5000, "FB00014190000;"},
      {"no offset: a malformed FB waits",
       std::nullopt,
       {kVfoA, "FB0001419x000;", vfoB},
       false,
       5000,
       "FB00014190000;"},
      {"a digit key first", std::nullopt, {"key:2", kVfoA, vfoB}, false, -2000, "FB00014197000;"},
  };
  for (const FromStartCase& c : cases) {
    SCOPED_TRACE(c.name);
    CoreRun run;
    run.start();
    run.trackFromStart(c.offset);
    EXPECT_EQ(run.core.tracking().on(), c.onAfterStart);
    EXPECT_EQ(run.redrawn().tracking, c.onAfterStart);
    for (const std::string& step : c.before) {
      if (step.starts_with("key:")) {
        run.key(step.substr(4));
      } else {
        run.fromRadio(step);
      }
    }
    EXPECT_TRUE(run.core.tracking().on());
    EXPECT_EQ(run.core.tracking().offset(), c.offsetThen);
    // The pair that switched tracking on sent no VFO B command of its own.
    if (!c.onAfterStart && !c.before.front().starts_with("key:")) {
      EXPECT_EQ(run.wire().find("FB0"), std::string::npos);
    }
    run.sent();
    run.fromRadio(kVfoA);
    EXPECT_EQ(run.sent().substr(0, c.afterNextVfoA.size()), c.afterNextVfoA);
  }
}

// With a screen the space bar still switches tracking from the start off and on again.
TEST(TrackFromStart, TheSpaceBarStillSwitchesIt) {
  CoreRun run;
  run.start();
  run.trackFromStart(std::nullopt);
  run.fromRadio(kVfoA + "FB00014190000;");
  EXPECT_TRUE(run.core.tracking().on());
  run.key(" ");
  EXPECT_FALSE(run.core.tracking().on());
  run.fromRadio(kVfoA + "FB00014192000;");
  EXPECT_FALSE(run.core.tracking().on()) << "replies do not switch it on again";
  run.key(" ");
  EXPECT_EQ(run.core.tracking().offset(), 3000);
}

}  // namespace
}  // namespace dorvane
