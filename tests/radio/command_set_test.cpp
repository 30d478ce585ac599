// SPDX-License-Identifier: GPL-3.0-or-later
// The radio's command table in process: every reply's exact form, every set command's effect on
// the state (and nothing beyond it), and refusal of malformed commands.
#include "command_set.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "radio_state.h"

namespace {

using radio::answerCommand;
using radio::RadioState;

// Every field a command could change, so a row also catches a change it did not ask for.
std::string describe(const RadioState& s) {
  // A field that a command can change must be joined in here, or check cannot notice a change to
  // it. The mode is a char and is appended as that character; std::to_string would turn '2' into
  // 50.
  return "vfoA=" + std::to_string(s.vfoA) + " vfoB=" + std::to_string(s.vfoB) +
         " memory=" + std::to_string(s.memoryFrequency) +
         " channel=" + std::to_string(s.memoryChannel) + " rx=" + std::to_string(s.receiveVfo) +
         " tx=" + std::to_string(s.transmitVfo) + " ai=" + std::to_string(s.autoInfo) +
         " mode=" + s.mode + " id=" + s.id + " powered=" + (s.powered ? "1" : "0") +
         " data=" + (s.dataMode ? "1" : "0");
}

// One case for check: a starting state, the commands and what should come of them. The two
// functions work on different copies, before on the state the commands run against and change on
// the expected one.
struct Row {
  const char* name;
  std::function<void(RadioState&)> before;  // the state the command meets
  std::vector<std::string> commands;        // carried out in turn
  std::string replies;                      // all their replies, in order
  std::function<void(RadioState&)> change;  // what they do to the state met
};

// As before it leaves the default radio: VFO A at 14,195,000, VFO B at 14,200,000, USB and model
// 009. As change it claims that the commands leave no trace in the state.
void none(RadioState&) {}

// The expected state is copied after before has run and ahead of the first command, so change has
// to name just the differences. The commands share one state, which lets a later query show what
// an earlier command set, and their replies are joined without a separator.
void check(const Row& row) {
  RadioState state;
  row.before(state);
  RadioState expected = state;
  row.change(expected);
  std::string replies;
  for (const std::string& command : row.commands) replies += answerCommand(state, command);
  EXPECT_EQ(replies, row.replies) << row.name;
  EXPECT_EQ(describe(state), describe(expected)) << row.name;
}

TEST(CommandSet, QueriesAnswerInTheKenwoodFormsAndChangeNothing) {
  // In the default IF reply the mode '2' stands at place 29, counted from 0, and the function at
  // 30. "IF VFO B" sets both VFO numbers to 1, so the function becomes '1' while split at 32 stays
  // '0': split means that the two numbers differ.
  const Row rows[] = {
      {"AI", none, {"AI;"}, "AI0;", none},
      {"AI set before", [](RadioState& s) { s.autoInfo = 2; }, {"AI;"}, "AI2;", none},
      {"FA", none, {"FA;"}, "FA00014195000;", none},
      {"FB", none, {"FB;"}, "FB00014200000;", none},
      {"FA top",
       [](RadioState& s) { s.vfoA = radio::kMaxFrequency; },
       {"FA;"},
       "FA99999999999;",
       none},
      {"FB zero", [](RadioState& s) { s.vfoB = 0; }, {"FB;"}, "FB00000000000;", none},
      {"FB 2 m", [](RadioState& s) { s.vfoB = 144'300'000; }, {"FB;"}, "FB00144300000;", none},
      {"FR FT", none, {"FR;", "FT;"}, "FR0;FT0;", none},
      {"FR FT split",
       [](RadioState& s) {
         // Receiving on B and transmitting on A must show that FR and FT report separate numbers;
         // with equal ones a mix-up would pass.
         s.receiveVfo = 1;
         s.transmitVfo = 0;
       },
       {"FR;", "FT;"},
       "FR1;FT0;",
       none},
      {"ID", none, {"ID;"}, "ID009;", none},
      {"ID as another", [](RadioState& s) { s.id = "019"; }, {"ID;"}, "ID019;", none},
      {"FL", none, {"FL;"}, "FL002002;", none},
      {"MD", none, {"MD;"}, "MD2;", none},
      {"MD CW-R", [](RadioState& s) { s.mode = '7'; }, {"MD;"}, "MD7;", none},
      {"PS", none, {"PS;"}, "PS1;", none},
      {"IF", none, {"IF;"}, "IF00014195000     +000000000020000000;", none},
      // Display frequency, memory channel, mode, function and split all in their places.
      {"IF memory split",
       [](RadioState& s) {
         // Receiving on memory puts the memory frequency, 7,040,000, in the reply instead of a
         // VFO's. Channel 5 ends at place 27, then come transmit '0', mode '3', function '2', one
         // zero and split '1', because 2 and 0 differ.
         s.receiveVfo = 2;
         s.transmitVfo = 0;
         s.memoryChannel = 5;
         s.mode = '3';
       },
       {"IF;"},
       "IF00007040000     +000000005032010000;",
       none},
      {"IF VFO B",
       [](RadioState& s) { s.receiveVfo = s.transmitVfo = 1; },
       {"IF;"},
       "IF00014200000     +000000000021000000;",
       none},
      {"IF 2 m",
       [](RadioState& s) { s.vfoA = 145'000'000; },
       {"IF;"},
       "IF00145000000     +000000000020000000;",
       none},
  };
  for (const Row& row : rows) check(row);
}

TEST(CommandSet, SetCommandsChangeWhatTheyNameAndAnswerNothing) {
  // FR sets both the receiving and the transmitting number, and FT sets the transmitting one
  // alone, so their order matters. FT1 then FR0 ends where it began, with both at 0. FR1 then FT0
  // leaves receive at 1 and transmit at 0, which the IF reply reports as function '1' and split
  // '1'.
  const Row rows[] = {
      {"FA", none, {"FA00007040000;"}, "", [](RadioState& s) { s.vfoA = 7'040'000; }},
      {"FA read back",
       none,
       {"FA00007040000;", "FA;"},
       "FA00007040000;",
       [](RadioState& s) { s.vfoA = 7'040'000; }},
      {"FB top",
       none,
       {"FB99999999999;"},
       "",
       [](RadioState& s) { s.vfoB = radio::kMaxFrequency; }},
      {"FB zero", none, {"FB00000000000;"}, "", [](RadioState& s) { s.vfoB = 0; }},
      {"FR makes transmit follow",
       [](RadioState& s) { s.transmitVfo = 1; },
       {"FR1;"},
       "",
       [](RadioState& s) { s.receiveVfo = s.transmitVfo = 1; }},
      {"FR memory", none, {"FR2;"}, "", [](RadioState& s) { s.receiveVfo = s.transmitVfo = 2; }},
      {"FT alone", none, {"FT1;"}, "", [](RadioState& s) { s.transmitVfo = 1; }},
      {"FT then FR", none, {"FT1;", "FR0;"}, "", none},
      {"split in IF",
       none,
       {"FR1;", "FT0;", "IF;"},
       "IF00014200000     +000000000021010000;",
       [](RadioState& s) { s.receiveVfo = 1; }},
      {"AI", none, {"AI3;"}, "", [](RadioState& s) { s.autoInfo = 3; }},
      {"AI off",
       [](RadioState& s) { s.autoInfo = 1; },
       {"AI0;"},
       "",
       [](RadioState& s) { s.autoInfo = 0; }},
      {"MD LSB", none, {"MD1;"}, "", [](RadioState& s) { s.mode = '1'; }},
      {"MD FSK-R in IF",
       none,
       {"MD9;", "IF;"},
       "IF00014195000     +000000000090000000;",
       [](RadioState& s) { s.mode = '9'; }},
      {"PS0 switches off", none, {"PS0;"}, "", [](RadioState& s) { s.powered = false; }},
      {"PS1 while on", none, {"PS1;"}, "", none},
  };
  for (const Row& row : rows) check(row);
}

// The data modes, as each family switches them: DA beside the plain mode on the TS-590S/SG, mode
// letters of their own on the TS-890S and TS-990S, neither elsewhere.
TEST(CommandSet, DataModesFollowTheModelTheRadioAnswersAs) {
  // The id is captured by value because the returned function runs later, in check, when the
  // parameter of this call no longer exists.
  const auto as = [](const char* id) { return [id](RadioState& s) { s.id = id; }; };
  // On the TS-590S the data mode is a flag of its own, so after DA1 the IF reply still shows mode
  // '2'. On the TS-890S the mode itself becomes 'D' and appears in both MD and IF. The same
  // command can be valid on one model and refused on another: MDL is taken by id 022 and answered
  // "?;" by 024.
  const Row rows[] = {
      {"TS-590S DA on",
       as("021"),
       {"MD2;", "DA1;", "DA;", "IF;"},
       "DA1;IF00014195000     +000000000020000000;",
       [](RadioState& s) { s.dataMode = true; }},
      {"TS-590SG DA off", [](RadioState& s) { s.id = "023", s.dataMode = true; }, {"DA0;"}, "",
       [](RadioState& s) { s.dataMode = false; }},
      {"TS-890S USB-D in IF and MD",
       as("024"),
       {"MDD;", "MD;", "IF;"},
       "MDD;IF00014195000     +0000000000D0000000;",
       [](RadioState& s) { s.mode = 'D'; }},
      {"TS-990S third bank", as("022"), {"MDL;"}, "", [](RadioState& s) { s.mode = 'L'; }},
      {"TS-890S has no third bank", as("024"), {"MDL;", "MDG;", "DA1;"}, "?;?;?;", none},
      {"TS-850S has neither", none, {"DA;", "DA1;", "MDD;"}, "?;?;?;", none},
      {"TS-590S takes no letters", as("021"), {"MDC;", "DA2;"}, "?;?;", none},
  };
  for (const Row& row : rows) check(row);
}

// Every IF form keeps the frequency at 3-13 and TX/RX, mode, function and split at the 10th, 9th,
// 8th and 6th place from the end; the examples are those other radios send.
TEST(CommandSet, InfoFormsKeepTheTailFieldsInPlace) {
  struct FormRow {
    radio::InfoForm form;
    std::string reply;
  };
  // The replies are 38, 38, 39 and 41 characters long, which puts the transmit mark at places 28,
  // 28, 29 and 31 when counted from 0.
  const FormRow rows[] = {
      {radio::InfoForm::standard, "IF00014074000     +000000000131010000;"},
      {radio::InfoForm::stepDigits, "IF000140740001000+0000000000131010000;"},
      {radio::InfoForm::decimalPoint, "IF00014074000     +0.00000000131010000;"},
      {radio::InfoForm::wide, "IF000140740000001000+0000000000131010000;"},
  };
  for (const FormRow& row : rows) {
    RadioState state;
    state.vfoA = 14'074'000;
    state.mode = '3';
    state.transmitting = true;
    // The reply shows the frequency of the VFO received on, which is B here. Left at its default,
    // B would show 14,200,000.
    state.vfoB = 14'074'000;
    state.setFunction(radio::kVfoB);  // VFO B on the display, transmitting on A: split
    state.setSplit(true);
    state.infoForm = row.form;
    const std::string reply = answerCommand(state, "IF;");
    EXPECT_EQ(reply, row.reply);
    const std::size_t n = reply.size();
    EXPECT_EQ(reply.substr(2, 11), "00014074000");
    // Read in turn these are transmit '1', mode '3', function '1' and split '1'. The seventh place
    // from the end is passed over.
    EXPECT_EQ(std::string({reply[n - 10], reply[n - 9], reply[n - 8], reply[n - 6]}), "1311")
        << reply;
  }
  EXPECT_EQ(radio::infoFormNamed("38-step"), radio::InfoForm::stepDigits);
  EXPECT_EQ(radio::infoFormNamed("40"), std::nullopt);
}

TEST(CommandSet, MalformedAndUnknownCommandsAreRefusedAndChangeNothing) {
  // The frequency rows have too few digits, too many, or the right length with a letter, sign or
  // blank among them. The others go just past a range, such as FR3 and AI4, name the unassigned
  // modes 0 and 8, add a parameter to a query, use lower case, or lack the semicolon at the very
  // end.
  const char* commands[] = {
      "FA1;",
      "FA000070400000;",
      "FA0000704000A;",
      "FA-0007040000;",
      "FA 0007040000;",
      "FB0000704000;",
      "FR3;",
      "FR10;",
      "FRA;",
      "FT3;",
      "FT;;",
      "AI4;",
      "AIx;",
      "MD0;",
      "MD8;",
      "MD10;",
      "MDA;",
      "PS2;",
      "PS00;",
      "IF0;",
      "ID1;",
      "FL1;",
      "XX;",
      "fa;",
      "Fa;",
      ";",
      "A;",
      "FA",
      "",
      "IF;x",
  };
  for (const char* command : commands) {
    RadioState state;
    // Moved off its default of 0 so that a refused AI command that reset the setting would show in
    // the comparison.
    state.autoInfo = 1;
    const std::string before = describe(state);
    EXPECT_EQ(answerCommand(state, command), "?;") << command;
    EXPECT_EQ(describe(state), before) << command;
  }
}

}  // namespace
