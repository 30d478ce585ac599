// SPDX-License-Identifier: GPL-3.0-or-later
// The control words in process: what each line answers and what it does to the radio.
#include "control.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "line_faults.h"
#include "radio_state.h"

namespace {

using radio::RadioState;

// Runs single control lines against a simulated radio and compares the answer, the state left
// behind and the requests handed back to the caller. runControl changes the RadioState and
// LineFaults it is given, while bytes for the line, sweep, delay and quit come back in the
// ControlOutcome. Good lines are checked against a copy of the state with the expected change made
// to it; bad lines must leave the state and a later reply untouched. The last test takes the
// number and escape readers by themselves.
std::string describe(const RadioState& s) {
  return radio::stateReport(s) + " tx=" + std::to_string(s.transmitVfo) +
         " powered=" + (s.powered ? "1" : "0");
}

// Stands for an untouched starting state or for a line that changes nothing.
void none(RadioState&) {}

TEST(Control, EachWordAnswersAndChangesWhatItNames) {
  struct Row {
    std::string line;
    std::function<void(RadioState&)> before;
    std::string answer;
    std::function<void(RadioState&)> change;
    // The defaults from here on mean that the line asks nothing of the caller, so a row names
    // these fields only when it expects otherwise.
    std::string lineBytes = {};
    // Three outcomes are kept apart: on, off, and empty for a line that does not mention the
    // sweep.
    std::optional<bool> sweep = {};
    bool quit = false;
    std::optional<unsigned> delayMs = {};
  };
  // The knob moves the VFO in use, so +1500 takes A from 14,195,000 to 14,196,500, and turning
  // down to exactly 0 is still allowed. After "raw" one blank is the separator and the rest is
  // data, so "raw  two " sends " two " with both blanks.
  const Row rows[] = {
      {"vfoa 7,074,000", none, "ok", [](RadioState& s) { s.vfoA = 7'074'000; }},
      {"vfoa 7074000\r", none, "ok", [](RadioState& s) { s.vfoA = 7'074'000; }},
      {"vfob 144300000", none, "ok", [](RadioState& s) { s.vfoB = 144'300'000; }},
      {"memory 3573000", none, "ok", [](RadioState& s) { s.memoryFrequency = 3'573'000; }},
      {"vfoa 99999999999", none, "ok", [](RadioState& s) { s.vfoA = radio::kMaxFrequency; }},
      {"knob +1500", none, "ok", [](RadioState& s) { s.vfoA = 14'196'500; }},
      {"knob -250", none, "ok", [](RadioState& s) { s.vfoA = 14'194'750; }},
      {"knob 50", none, "ok", [](RadioState& s) { s.vfoA = 14'195'050; }},
      {"knob -14195000", none, "ok", [](RadioState& s) { s.vfoA = 0; }},
      {"function 1", [](RadioState& s) { s.setSplit(true); }, "ok",
       [](RadioState& s) {
         // With split on, A receives and B transmits. Choosing function 1 swaps the two, so that
         // split survives the change.
         s.receiveVfo = 1;
         s.transmitVfo = 0;
       }},
      {"function 2", none, "ok", [](RadioState& s) { s.receiveVfo = s.transmitVfo = 2; }},
      {"split 1", none, "ok", [](RadioState& s) { s.transmitVfo = 1; }},
      {"split 1", [](RadioState& s) { s.receiveVfo = s.transmitVfo = 2; }, "ok",
       [](RadioState& s) { s.transmitVfo = 0; }},
      {"split 0", [](RadioState& s) { s.transmitVfo = 1; }, "ok",
       [](RadioState& s) { s.transmitVfo = 0; }},
      {"silent", none, "ok", [](RadioState& s) { s.silent = true; }},
      {"talk", [](RadioState& s) { s.silent = true; }, "ok",
       [](RadioState& s) { s.silent = false; }},
      {"power off", none, "ok", [](RadioState& s) { s.powered = false; }},
      {"power on", [](RadioState& s) { s.powered = false; }, "ok",
       [](RadioState& s) { s.powered = true; }},
      {"power", none, "ok power=1", none},
      {"power", [](RadioState& s) { s.powered = false; }, "ok power=0", none},
      {"raw A\\sB;\\x00", none, "ok", none, std::string("A B;\0", 5)},
      {"raw  two ", none, "ok", none, " two "},
      {"sweep on", none, "ok", none, "", true},
      {"sweep off", none, "ok", none, "", false},
      {"state", [](RadioState& s) { s.commandsReceived = 7; },
       "ok vfoa=14195000 vfob=14200000 function=0 split=0 memory=7040000 ai=0 silent=0 "
       "received=7 mode=2 tx=0 data=0",
       none},
      {"ai 0", [](RadioState& s) { s.autoInfo = 2; }, "ok", [](RadioState& s) { s.autoInfo = 0; }},
      {"ai 1", none, "ok", [](RadioState& s) { s.autoInfo = 1; }},
      {"quit", none, "ok", none, "", std::nullopt, true},
      {"unasked FB 2", none, "ok", none, "FB00014200000;FB00014200000;"},
      {"unasked IF", [](RadioState& s) { s.transmitting = true; }, "ok", none,
       "IF00014195000     +000000000120000000;"},
      {"delay 250", none, "ok", none, "", std::nullopt, false, 250},
  };
  for (const Row& row : rows) {
    RadioState state;
    row.before(state);
    // Copied before the line runs, so fields that change does not touch must keep their starting
    // values.
    RadioState expected = state;
    row.change(expected);
    radio::LineFaults faults;
    radio::ControlOutcome outcome = radio::runControl(row.line, state, faults);
    EXPECT_EQ(outcome.answer, row.answer) << row.line;
    EXPECT_EQ(describe(state), describe(expected)) << row.line;
    EXPECT_EQ(outcome.lineBytes, row.lineBytes) << row.line;
    EXPECT_EQ(outcome.sweep, row.sweep) << row.line;
    EXPECT_EQ(outcome.quit, row.quit) << row.line;
    EXPECT_EQ(outcome.delayMs, row.delayMs) << row.line;
  }
}

TEST(Control, BadLinesAnswerAnErrorAndChangeNothing) {
  // Several rows sit just past a limit: 100,000,000,000 is one above the highest frequency, and
  // turning the knob by -14195001 from the default would end at -1. Words and command names must
  // match in case, and a word that takes no argument refuses one.
  const char* lines[] = {
      "",
      "   ",
      "frobnicate",
      "vfoa",
      "vfoa 12a",
      "vfoa 1 2",
      "vfoa 1,,000",
      "vfoa ,1000",
      "vfoa 1000,",
      "vfoa 100000000000",
      "knob",
      "knob x",
      "knob +",
      "knob -14195001",
      "knob +99999999999",
      "function",
      "function 3",
      "split 2",
      "silent now",
      "talk now",
      "power up",
      "power on now",
      "raw",
      "raw ",
      "raw \\x4",
      "raw \\",
      "sweep",
      "sweep maybe",
      "state now",
      "refuse",
      "refuse fa",
      "refuse FA 0",
      "refuse FA -1",
      "refuse FAB",
      "refuse FA 1 2",
      "noise FA",
      "noise F \\x00",
      "noise FA \\q\\",
      "noise any",
      "garble IF 31",
      "garble IF 0 %",
      "garble IF x %",
      "garble if 31 %",
      "twice",
      "twice FA 0",
      "twice FA 1 2",
      "cut FA",
      "cut FA -1",
      "unasked TX",  // would key the transmitter
      "unasked RX",
      "unasked any",
      "unasked FA 0",
      "unasked FA 10001",
      "delay",
      "delay 600001",
      "VFOA 7000000",
      "ai",
      "ai 4",
  };
  for (const char* line : lines) {
    RadioState state;
    const std::string before = describe(state);
    radio::LineFaults faults;
    radio::ControlOutcome outcome = radio::runControl(line, state, faults);
    // A search that may start only at place 0 makes this a test for the prefix, leaving the
    // wording of the error open.
    EXPECT_EQ(outcome.answer.rfind("error: ", 0), 0u) << "'" << line << "' -> " << outcome.answer;
    EXPECT_EQ(describe(state), before) << line;
    EXPECT_EQ(outcome.lineBytes, "") << line;
    EXPECT_FALSE(outcome.quit) << line;
    // A fault that the bad line had left behind could refuse, repeat, cut or garble this answer,
    // so the plain default reply shows that none was stored.
    EXPECT_EQ(radio::respond(state, faults, "FA;").bytes, "FA00014195000;")
        << line;  // no fault set
  }
}

TEST(Control, NumbersAndEscapesAreReadExactly) {
  EXPECT_EQ(radio::parseNumber("18446744073709551615", UINT64_MAX), UINT64_MAX);
  // One above the largest 64-bit value must be refused, not wrapped round to 0. The limit passed
  // in is itself still accepted, as 3 with a limit of 3 shows.
  EXPECT_EQ(radio::parseNumber("18446744073709551616", UINT64_MAX), std::nullopt);
  EXPECT_EQ(radio::parseNumber("4", 3), std::nullopt);
  EXPECT_EQ(radio::parseNumber("3", 3), 3u);
  EXPECT_EQ(radio::parseFrequency("14,195,000"), 14'195'000u);
  EXPECT_EQ(radio::parseFrequency("99,999,999,999"), radio::kMaxFrequency);
  // Hex digits may be of either case, \s is a blank, and an escape with no meaning of its own
  // yields its letter, so \q gives q. The length 9 is spelled out because the expected text
  // contains a zero byte.
  EXPECT_EQ(radio::unescapeBytes(R"(\xfF\r\n\t\e\0\s\\\q)"),
            std::string("\xff\r\n\t\x1b\0 \\q", 9));
  // \x needs two hex digits; with one, the whole text is refused and no partial result comes back.
  EXPECT_EQ(radio::unescapeBytes(R"(\x1)"), std::nullopt);
}

}  // namespace
