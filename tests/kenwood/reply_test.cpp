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

// Holds the Kenwood reply reader, the mode table and the command splitter to tables of texts with
// their expected results. For replies the tests first settle the kind and how much of the text is
// taken, then where the IF fields are found, and last the lengths at which those fields stop being
// readable. Some texts come from the support builders, others are literals in the forms of other
// radios. The last test gives forEachCommand and keyedAfter the same texts, so both are held to
// one notion of a finished command. No state passes between tests.
TEST(KenwoodReadReply, KindTextAndFormOfEachReply) {
  struct Row {
    const char* name;
    std::string text;
    ReplyKind kind;
    std::string taken;
    bool wellFormed;
    // Empty when the digits cannot be read as a number of the right length. It is independent of
    // wellFormed: IfOfFortyOne has a frequency of 7,040,000 and is still not well formed.
    std::optional<std::uint64_t> frequency;
  };
  const std::string info = infoReply(7'040'000, '1', '1');
  const std::string vfoA = vfoReply('A', 14'195'000);
  // The taken text differs from the received text only where something stands ahead of a complete
  // reply of the same kind: a line end, a carriage return or a reply cut short. "FA0001" followed
  // by a full FA reply yields just the full one. With a different kind behind it, as in
  // FaAheadOfFb, nothing is dropped and the result is a malformed FA reply.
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
    // Refusal is told apart by this flag and not by the kind, because "?;" shares ReplyKind::other
    // with replies such as "ID009;".
    EXPECT_EQ(reply.refusal, row.text == "?;") << row.name;
    // The head kind is held to replyKind of the text as received, before anything ahead of the
    // reply is dropped, whereas the kind above describes the part taken.
    EXPECT_EQ(reply.headKind, replyKind(row.text)) << row.name;
  }
}

// Counted from 0, the 38-character form has transmit at 28, mode at 29, function at 30 and split
// at 32. A place beyond the end of the text gives an empty optional. The characters are handed
// over as they stand, so a caller must not take a present value for a valid one.
TEST(KenwoodReadReply, TheIfFieldsAreReadWhereTheReplyReachesThem) {
  struct Row {
    const char* name;
    std::string text;
    std::optional<char> transmit, mode, function, split;
  };
  const std::string info = infoReply(21'074'500, '2', '1', '7', '1');
  // ToTheMode keeps places 0 to 29 and puts the semicolon at 30, so function reads ';' while
  // split, at 32, is empty. ToTheTransmitMark is cut two places earlier and the semicolon lands on
  // transmit. The last row starts with FA, so the IF reply behind it contributes no fields.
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

// The forms of other makers' radios and simulators: every field from TX/RX to split keeps its
// place counted from the end, the frequency its place from the start.
TEST(KenwoodReadReply, AnIfOfThirtySevenToFortyOneIsReadByItsTail) {
  struct Row {
    const char* name;
    std::string text;
    std::string taken;
    std::optional<std::uint64_t> frequency;
    char transmit, mode, function, scan, split;
    // fieldsReadable accepts the other radios' forms and wellFormed does not: the rows of 37, 39
    // and 41 characters are readable but not well formed, and the two good rows of 38 are both.
    bool fieldsReadable, wellFormed;
  };
  const std::string blankStep = "IF00014074000     +00000000002000000 ;";
  // Four step digits put the sign one place earlier than the five blanks do, but the reply is
  // still 38 characters long, so the places counted from the end do not move.
  const std::string stepDigits = "IF000140740001000+0000000000030000000;";
  const std::string point = "IF00007074000     +0.0000000002000000 ;";
  // With 41 characters the transmit mark is at 41 - 10 = 31, followed by mode at 32, function at
  // 33, scan at 34 and split at 35. That is why the split variant below keeps the first 31
  // characters and replaces the next five.
  const std::string fortyOne = "IF000140740000001000+0000000000030000000;";
  // Split on VFO B in CW while transmitting, in each form.
  const std::string fortyOneSplit = fortyOne.substr(0, 31) + "13101" + "0000;";
  // One blank fewer in the step field: on VFO B in USB.
  const std::string thirtySeven = "IF00014074000    +000000000" + std::string("02100") + "000 ;";
  // The two rows with a cut-off IF ahead are 6 + 41 = 47 and 4 + 39 = 43 characters long, more
  // than the longest form, so the reply has to be found at the later IF. In LetterInFrequency the
  // tail is good, yet an unreadable frequency alone makes the fields unreadable.
  const std::vector<Row> rows = {
      {"ThirtyEightBlankAt37", blankStep, blankStep, 14'074'000, '0', '2', '0', '0', '0', true,
       true},
      {"ThirtyEightStepDigits", stepDigits, stepDigits, 14'074'000, '0', '3', '0', '0', '0', true,
       true},
      {"ThirtyNinePointInRit", point, point, 7'074'000, '0', '2', '0', '0', '0', true, false},
      {"FortyOne", fortyOne, fortyOne, 14'074'000, '0', '3', '0', '0', '0', true, false},
      {"FortyOneSplitOnB", fortyOneSplit, fortyOneSplit, 14'074'000, '1', '3', '1', '0', '1', true,
       false},
      {"ThirtySeven", thirtySeven, thirtySeven, 14'074'000, '0', '2', '1', '0', '0', true, false},
      {"LineEndAheadOfFortyOne", "\n" + fortyOne, fortyOne, 14'074'000, '0', '3', '0', '0', '0',
       true, false},
      {"CutShortIfAheadOfFortyOne", "IF0001" + fortyOne, fortyOne, 14'074'000, '0', '3', '0', '0',
       '0', true, false},
      {"CutShortIfAheadOfThirtyNine", "IF00" + point, point, 7'074'000, '0', '2', '0', '0', '0',
       true, false},
      // Fields that still cannot be read: a function digit beyond memory, a split digit not 0/1.
      {"FunctionBeyondMemory", "IF000140740000001000+0000000000035000000;",
       "IF000140740000001000+0000000000035000000;", 14'074'000, '0', '3', '5', '0', '0', false,
       false},
      {"SplitNotADigit", "IF000140740000001000+00000000000300x0000;",
       "IF000140740000001000+00000000000300x0000;", 14'074'000, '0', '3', '0', '0', 'x', false,
       false},
      {"LetterInFrequency", "IF0001407400x0001000+0000000000030000000;",
       "IF0001407400x0001000+0000000000030000000;", std::nullopt, '0', '3', '0', '0', '0', false,
       false},
  };
  for (const Row& row : rows) {
    const Reply reply = readReply(row.text);
    EXPECT_EQ(reply.kind, ReplyKind::info) << row.name;
    EXPECT_EQ(std::string(reply.text), row.taken) << row.name;
    EXPECT_EQ(reply.frequency, row.frequency) << row.name;
    EXPECT_EQ(reply.transmit, row.transmit) << row.name;
    EXPECT_EQ(reply.mode, row.mode) << row.name;
    EXPECT_EQ(reply.function, row.function) << row.name;
    EXPECT_EQ(reply.scan, row.scan) << row.name;
    EXPECT_EQ(reply.split, row.split) << row.name;
    EXPECT_EQ(reply.fieldsReadable, row.fieldsReadable) << row.name;
    EXPECT_EQ(reply.wellFormed, row.wellFormed) << row.name;
  }
}

// Outside 37 to 41 characters the fields stand where the 38-character form has them, and the
// reply's fields are not readable.
TEST(KenwoodReadReply, IfRepliesOfOtherLengthsAreNotReadable) {
  const std::string info = infoReply(21'074'500, '1', '1', '7', '1');
  // The lengths are 34 and 43, one on either side of the readable range. The shorter text ends
  // right after split at place 32. In the longer one the sixth place from the end is an appended
  // zero, so reading '1' for split shows that the count runs from the start.
  for (const std::string& text : {info.substr(0, 33) + ";", info.substr(0, 37) + "00000;"}) {
    const Reply reply = readReply(text);
    EXPECT_EQ(reply.function, '1') << text;
    EXPECT_EQ(reply.split, '1') << text;
    EXPECT_FALSE(reply.fieldsReadable) << text;
  }
  EXPECT_TRUE(readReply(info).fieldsReadable);
}

TEST(KenwoodReadReply, EachKindHasItsQueryAndLength) {
  EXPECT_EQ(queryFor(ReplyKind::info), "IF;");
  EXPECT_EQ(queryFor(ReplyKind::vfoA), "FA;");
  EXPECT_EQ(queryFor(ReplyKind::vfoB), "FB;");
  // A reply of no known kind has no query that would ask for it again, hence the empty text here
  // and the zero length below.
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
  // Equal sizes make the check work both ways: the loop finds a missing mode, and this line finds
  // one that the rows do not list.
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
    // The cast prints the character's number, since '\0' would be invisible in a failure message.
    EXPECT_FALSE(modeOfDigit(none)) << static_cast<int>(none);
    EXPECT_FALSE(isModeDigit(none));
  }
  // Names are matched by case, and a screen name is no substitute for a rigctl name: the mode
  // shown as FSK is found only under RTTY.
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
  // A command counts once its semicolon has arrived, so a trailing "TX" is neither handed out nor
  // keys. "TX0;" is handed out but is not the exact "TX;", so the keying stays as it was: off
  // remains off and on remains on. A lone semicolon is a command of its own.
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
