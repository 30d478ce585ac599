// SPDX-License-Identifier: GPL-3.0-or-later
// answerRequest: reads from the view, sets as the radio's own commands, and the answers of the
// default and the extended protocol as rigctld gives them for a TS-850S.
#include "rigctld/rigctl_answer.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "rigctld/dump_state.h"
#include "support/replies.h"

namespace dorvane {
namespace {

using testing::infoReply;

// The view of a TS-850S (ID 009) unless another ID answer is given ("" for none).
RadioView viewOf(const std::string& info, const std::string& vfoA = "FA00014195000;",
                 const std::string& vfoB = "FB00014200000;", const std::string& id = "ID009;") {
  RadioView view;
  if (!id.empty()) view.takeReply(id);
  view.takeReply(info);
  view.takeReply(vfoA);
  view.takeReply(vfoB);
  return view;
}

Outcome answer(const std::string& line, const RadioView& view) {
  return answerRequest(parseRequest(line), view);
}

// The outcome's kind has no field because expectRows derives it from radioCommands. For a set,
// answer is the reply prepared for success; the server tests show it held back until the radio has
// shown the change.
struct Row {
  std::string line;
  std::string answer;
  std::string radioCommands;  // "" for an answer given at once
};

// Each row is run against the same unchanged view, so rows do not build on one another: after "V
// VFOB" the next row still finds VFO A on the display.
void expectRows(const RadioView& view, const std::vector<Row>& rows, const char* where) {
  for (const Row& row : rows) {
    const Outcome outcome = answer(row.line, view);
    EXPECT_EQ(outcome.answer, row.answer) << where << ": " << row.line;
    EXPECT_EQ(outcome.radioCommands, row.radioCommands) << where << ": " << row.line;
    // Empty commands must mean an answer given at once, anything else a send. Requests that end in
    // wait or close therefore cannot be rows, and are checked one at a time further down.
    EXPECT_EQ(outcome.kind, row.radioCommands.empty() ? Outcome::Kind::answer : Outcome::Kind::send)
        << where << ": " << row.line;
  }
}

// After the frequency, infoReply takes the digits for display, split, mode and transmit: '1', '1',
// '7', '1' reads back as VFOB, split 1, CWR and PTT 1. The frequency from "i" follows split: with
// VFO B on the display at 14200000 it is still 14195000, because VFO A transmits. Two answers
// break the usual pattern: the extended \chk_vfo ends without an RPRT line, and the default
// \get_lock_mode has one.
TEST(RigctlAnswer, ReadsComeFromTheReplies) {
  // VFO A on the display, USB, receiving, simplex.
  expectRows(viewOf(infoReply(14'195'000, '0', '0', '2', '0')),
             {
                 {"f", "14195000\n", ""},
                 {"v", "VFOA\n", ""},
                 {"m", "USB\n12000\n", ""},
                 {"s", "0\nVFOA\n", ""},
                 {"t", "0\n", ""},
                 {"i", "14195000\n", ""},
                 {"x", "USB\n12000\n", ""},
                 {"\\get_powerstat", "1\n", ""},
                 {"\\chk_vfo", "0\n", ""},
                 {"\\get_lock_mode", "0\nRPRT 0\n", ""},
                 {"+f", "get_freq:\nFrequency: 14195000\nRPRT 0\n", ""},
                 {";f", "get_freq:;Frequency: 14195000;RPRT 0\n", ""},
                 {"|\\get_mode", "get_mode:|Mode: USB|Passband: 12000|RPRT 0\n", ""},
                 {"+v", "get_vfo:\nVFO: VFOA\nRPRT 0\n", ""},
                 {"+t", "get_ptt:\nPTT: 0\nRPRT 0\n", ""},
                 {"+\\get_powerstat", "get_powerstat:\nPower Status: 1\nRPRT 0\n", ""},
                 {"+\\chk_vfo", "ChkVFO: 0\n", ""},
                 {"\\get_vfo_info VFOB", "14200000\nUSB\n12000\n0\n0\n", ""},
                 {"\\get_vfo_info currVFO", "14195000\nUSB\n12000\n0\n0\n", ""},
                 {"+\\get_vfo_info VFOA",
                  "get_vfo_info: VFOA\nFreq: 14195000\nMode: USB\nWidth: 12000\nSplit: 0\n"
                  "SatMode: 0\nRPRT 0\n",
                  ""},
                 {"\\get_vfo_list", "VFOA VFOB \n", ""},
                 {"+\\get_vfo_list", "get_vfo_list:\nVFOs: VFOA VFOB \nRPRT 0\n", ""},
             },
             "VFO A");
  // VFO B on the display, split (transmitting on VFO A), CW-R, transmitting.
  expectRows(viewOf(infoReply(14'200'000, '1', '1', '7', '1')),
             {
                 {"f", "14200000\n", ""},
                 {"v", "VFOB\n", ""},
                 {"m", "CWR\n12000\n", ""},
                 {"s", "1\nVFOA\n", ""},
                 {"t", "1\n", ""},
                 {"i", "14195000\n", ""},
                 {"+s", "get_split_vfo:\nSplit: 1\nTX VFO: VFOA\nRPRT 0\n", ""},
                 {"\\get_vfo_info VFOA", "14195000\nCWR\n12000\n1\n0\n", ""},
                 {"\\get_vfo_info MEM", "14200000\nCWR\n12000\n1\n0\n", ""},
             },
             "VFO B");
  // A memory channel on the display: its frequency comes from the IF reply.
  expectRows(viewOf(infoReply(7'040'000, '2', '0', '9', '0')),
             {{"f", "7040000\n", ""}, {"v", "MEM\n", ""}, {"m", "RTTYR\n12000\n", ""}}, "memory");
  // Above 100 MHz, all eleven digits count.
  expectRows(viewOf(infoReply(144'200'000, '0', '0', '4', '0'), "FA00144200000;"),
             {{"f", "144200000\n", ""}, {"m", "FM\n12000\n", ""}}, "2 m");
}

TEST(RigctlAnswer, SetsBecomeTheRadiosOwnCommands) {
  // "S 1 VFOA" asks to transmit on the displayed VFO, so reception moves to VFO B first: FR1; and
  // then FT0;. The order matters because FR also sets the transmit VFO, and an FR sent last would
  // undo the FT. "S 0" ignores the VFO it names and points transmission at the displayed one,
  // hence FT0; in both rows.
  expectRows(viewOf(infoReply(14'195'000, '0', '0', '2', '0')),
             {
                 {"F 14074000", "RPRT 0\n", "FA00014074000;"},
                 {"F 14074000.000000", "RPRT 0\n", "FA00014074000;"},
                 {"F 7074000.6", "RPRT 0\n", "FA00007074000;"},
                 {"F 7.1e6", "RPRT 0\n", "FA00007100000;"},
                 {"F 100000", "RPRT 0\n", "FA00000100000;"},
                 {"F 30000000", "RPRT 0\n", "FA00030000000;"},
                 {"\\set_freq 21074000", "RPRT 0\n", "FA00021074000;"},
                 {"+F 14074000", "set_freq: 14074000\nRPRT 0\n", "FA00014074000;"},
                 {"I 14080000", "RPRT 0\n", "FB00014080000;"},
                 {"V VFOB", "RPRT 0\n", "FR1;"},
                 {"V Sub", "RPRT 0\n", "FR1;"},
                 {"V MEM", "RPRT 0\n", "FR2;"},
                 {"V VFOA", "RPRT 0\n", "FR0;"},  // already on the display: the radio judges
                 {"V currVFO", "RPRT 0\n", ""},
                 {"M LSB 0", "RPRT 0\n", "MD1;"},
                 {"M USB 2400", "RPRT 0\n", "MD2;"},
                 {"M CW -1", "RPRT 0\n", "MD3;"},
                 {"M FM 0", "RPRT 0\n", "MD4;"},
                 {"M AM 0", "RPRT 0\n", "MD5;"},
                 {"M RTTY 0", "RPRT 0\n", "MD6;"},
                 {"M CWR 0", "RPRT 0\n", "MD7;"},
                 {"M RTTYR 0", "RPRT 0\n", "MD9;"},
                 {"T 1", "RPRT 0\n", "TX;"},
                 {"T 2", "RPRT 0\n", "TX;"},
                 {"T 3", "RPRT 0\n", "TX;"},
                 {"T 0", "RPRT 0\n", "RX;"},
                 {"S 1 VFOB", "RPRT 0\n", "FT1;"},
                 {"S 1 VFOA", "RPRT 0\n", "FR1;FT0;"},
                 {"S 0 VFOA", "RPRT 0\n", "FT0;"},
                 {"S 0 VFOB", "RPRT 0\n", "FT0;"},
                 {"X USB 3000", "RPRT 0\n", "MD2;"},
                 {"X CW 500", "RPRT 0\n", "MD3;"},
                 {"+X LSB 0", "set_split_mode: LSB 0\nRPRT 0\n", "MD1;"},
             },
             "VFO A");
  // Split on: FR sets the transmit VFO too, so FT puts it back on the other VFO.
  expectRows(viewOf(infoReply(14'195'000, '0', '1', '2', '0')),
             {
                 {"V VFOB", "RPRT 0\n", "FR1;FT0;"},
                 {"V VFOA", "RPRT 0\n", "FR0;FT1;"},
                 {"V MEM", "RPRT 0\n", "FR2;FT0;"},
                 {"X RTTY 0", "RPRT 0\n", "MD6;"},
             },
             "split");
  expectRows(viewOf(infoReply(14'200'000, '1', '0', '2', '0')),
             {
                 {"F 14074000", "RPRT 0\n", "FB00014074000;"},
                 {"I 14080000", "RPRT 0\n", "FA00014080000;"},
                 {"V VFOA", "RPRT 0\n", "FR0;"},
                 {"S 1 VFOB", "RPRT 0\n", "FR0;FT1;"},
                 {"S 0 VFOA", "RPRT 0\n", "FT1;"},
             },
             "VFO B");
}

TEST(RigctlAnswer, WhatCannotBeServedGetsTheErrorReplyAndNothingForTheRadio) {
  const RadioView view = viewOf(infoReply(14'195'000, '0', '0', '2', '0'));
  expectRows(view,
             {
                 {"F abc", "RPRT -1\n", ""},
                 {"F -5", "RPRT -1\n", ""},
                 {"F 100000000000", "RPRT -1\n", ""},
                 // Outside the receive range \dump_state advertises.
                 {"F 99999", "RPRT -1\n", ""},
                 {"F 30000001", "RPRT -1\n", ""},
                 {"F 50313000", "RPRT -1\n", ""},
                 {"F 144300000", "RPRT -1\n", ""},
                 {"F 99999999999", "RPRT -1\n", ""},
                 {"F 0", "RPRT -1\n", ""},
                 {"I 144300000", "RPRT -1\n", ""},
                 {"I 99999.9", "RPRT -1\n", ""},
                 {"X XYZ 0", "RPRT -1\n", ""},
                 {"X USB wide", "RPRT -1\n", ""},
                 {"F 14074000;FA00007000000", "RPRT -1\n", ""},
                 {"F 1e400", "RPRT -1\n", ""},
                 {"F nan", "RPRT -1\n", ""},
                 {"F inf", "RPRT -1\n", ""},
                 {"F 0x10", "RPRT -1\n", ""},
                 {"F", "RPRT -1\n", ""},
                 {"+F abc", "set_freq: abc\nRPRT -1\n", ""},
                 {"M WFM 0", "RPRT -1\n", ""},
                 {"M PKTAM 0", "RPRT -1\n", ""},
                 {"M XYZ 0", "RPRT -1\n", ""},
                 {"M USB wide", "RPRT -1\n", ""},
                 {"V XYZ", "RPRT -1\n", ""},
                 {"V VFOC", "RPRT -1\n", ""},
                 {"T 4", "RPRT -1\n", ""},
                 {"T x", "RPRT -1\n", ""},
                 {"S 2 VFOB", "RPRT -1\n", ""},
                 {"S 1 XYZ", "RPRT -1\n", ""},
                 {"S 1 MEM", "RPRT -1\n", ""},
                 {"\\foo", "RPRT -1\n", ""},
                 {"ff", "RPRT -1\n", ""},
                 {"\\set_powerstat 1", "RPRT -11\n", ""},
                 {"N 100", "RPRT -11\n", ""},
                 {"w FA00014074000;", "RPRT -11\n", ""},
                 {"L AF 0.5", "RPRT -11\n", ""},
                 {"", "", ""},
             },
             "refused");
  // A memory channel has no frequency of its own to set.
  expectRows(viewOf(infoReply(7'040'000, '2', '0', '2', '0')), {{"F 7050000", "RPRT -1\n", ""}},
             "memory");
  EXPECT_EQ(invalidLineAnswer(), "RPRT -1\n");
}

TEST(RigctlAnswer, ReadsWaitForTheRepliesAndStartUpNeedsNone) {
  RadioView empty;
  // The reads need the replies for their content, the sets for their choice of command: F must
  // know the displayed VFO to pick FA or FB, V whether split is on, and S which VFO is displayed.
  for (const char* line : {"f", "v", "m", "s", "t", "i", "F 14074000", "V VFOB", "S 1 VFOB"}) {
    EXPECT_EQ(answer(line, empty).kind, Outcome::Kind::wait) << line;
  }
  EXPECT_EQ(answer("\\chk_vfo", empty).answer, "0\n");
  EXPECT_EQ(answer("\\get_powerstat", empty).answer, "1\n");
  // T and M give the same command whichever VFO is displayed, so they can go out before the radio
  // has replied.
  EXPECT_EQ(answer("T 1", empty).radioCommands, "TX;");
  EXPECT_EQ(answer("M USB 0", empty).radioCommands, "MD2;");
  const Outcome quit = answer("q", empty);
  EXPECT_EQ(quit.kind, Outcome::Kind::close);
  EXPECT_EQ(quit.answer, "RPRT 0\n");
}

// Each request waits only for the reports it needs: the VFO on the display comes from the IF
// reply, a frequency from that VFO's own report. A radio whose IF replies cannot be read has
// the requests that need them refused at once; the rest take VFO A for the one on the display.
TEST(RigctlAnswer, EachRequestWaitsOnlyForTheReportsItNeeds) {
  const std::string vfoA = "FA00014195000;";
  const std::string vfoB = "FB00007040000;";
  // An IF reply whose function field is no VFO: the view cannot read it.
  const std::string unreadable = infoReply(14'195'000, 'X', '0');
  struct Case {
    const char* name;
    std::vector<std::string> replies;
    std::vector<Row> answered;  // at once, or handed to the line
    std::vector<std::string> waiting;
  };
  const std::vector<Case> cases = {
      {"IfOnly",
       {infoReply(14'195'000, '0', '0', '2', '0')},
       {{"v", "VFOA\n", ""},
        {"m", "USB\n12000\n", ""},
        {"s", "0\nVFOA\n", ""},
        {"t", "0\n", ""},
        {"x", "USB\n12000\n", ""},
        {"F 14074000", "RPRT 0\n", "FA00014074000;"},
        {"I 14080000", "RPRT 0\n", "FB00014080000;"},
        {"V VFOB", "RPRT 0\n", "FR1;"},
        {"S 1 VFOB", "RPRT 0\n", "FT1;"}},
       {"f", "i", "\\get_vfo_info VFOA", "\\get_vfo_info Main"}},
      {"VfoBShownAndOnlyFa",
       {infoReply(7'040'000, '1', '0', '2', '0'), vfoA},
       {{"\\get_vfo_info VFOA", "14195000\nUSB\n12000\n0\n0\n", ""}, {"v", "VFOB\n", ""}},
       {"f", "\\get_vfo_info VFOB", "\\get_vfo_info currVFO"}},
      {"MemoryShown",
       {infoReply(3'573'000, '2', '0', '2', '0')},
       {{"f", "3573000\n", ""}, {"i", "3573000\n", ""}},
       {}},
      // With split on beside a memory, transmit is on VFO A.
      {"MemorySplit", {infoReply(3'573'000, '2', '1', '2', '0')}, {}, {"i"}},
      {"FrequenciesBeforeTheIf", {vfoA, vfoB}, {}, {"f", "i", "F 14074000", "m", "V VFOB"}},
      // One IF reply that cannot be read may be noise: the next one is waited for.
      {"OneUnreadableIf", {unreadable, vfoA, vfoB}, {}, {"f", "m", "F 14074000"}},
      {"UnreadableIf",
       {unreadable, unreadable, vfoA, vfoB},
       {{"f", "14195000\n", ""},
        {"i", "14195000\n", ""},
        {"+f", "get_freq:\nFrequency: 14195000\nRPRT 0\n", ""},
        {"F 14074000", "RPRT 0\n", "FA00014074000;"},
        {"I 7050000", "RPRT 0\n", "FB00007050000;"},
        {"m", "RPRT -11\n", ""},
        {"v", "RPRT -11\n", ""},
        {"s", "RPRT -11\n", ""},
        {"+t", "get_ptt:\nRPRT -11\n", ""},
        {"x", "RPRT -11\n", ""},
        {"\\get_vfo_info VFOA", "RPRT -11\n", ""},
        {"V VFOB", "RPRT -11\n", ""},
        {"S 1 VFOB", "RPRT -11\n", ""},
        // Only the IF reply would show what became of these; unkeying goes out all the same.
        {"T 1", "RPRT -11\n", ""},
        {"T 0", "RPRT 0\n", "RX;"},
        {"M USB 0", "RPRT -11\n", ""},
        {"X USB 0", "RPRT -11\n", ""},
        {"\\chk_vfo", "0\n", ""},
        {"\\get_powerstat", "1\n", ""}},
       {}},
      {"UnreadableIfAndNoFrequencyYet",
       {unreadable, unreadable},
       {{"F 14074000", "RPRT 0\n", "FA00014074000;"}, {"m", "RPRT -11\n", ""}},
       {"f", "i"}},
  };
  for (const Case& c : cases) {
    RadioView view;
    for (const std::string& reply : c.replies) view.takeReply(reply);
    expectRows(view, c.answered, c.name);
    for (const std::string& line : c.waiting) {
      EXPECT_EQ(answer(line, view).kind, Outcome::Kind::wait) << c.name << ": " << line;
    }
  }
}

TEST(RigctlAnswer, DumpStateIsTheRadiosModelAsTheNetClientReadsIt) {
  const std::string text = dumpStateText(radioModel(std::string("009")));
  EXPECT_EQ(answer("\\dump_state", viewOf(infoReply(14'195'000))).answer, text);
  EXPECT_EQ(text.rfind("1\n2009\n0\n100000.000000 30000000.000000 0x1bf -1 -1 0x3 0x0\n"
                       "0 0 0 0 0 0 0\n1800000.000000 2000000.000000 0x1be 5000 100000 0x3 0x0\n"
                       "1800000.000000 2000000.000000 0x1 2000 40000 0x3 0x0\n",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("\n0x1bf 12000\n"), std::string::npos);  // the normal passband
  EXPECT_NE(text.find("\nrig_model=2009\n"), std::string::npos);
  EXPECT_NE(text.find("\nrigctld_version=dorvane "), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 5), "done\n");
  // Every line is a protocol line: printable characters only.
  EXPECT_TRUE(std::regex_match(text, std::regex("([ -~]*\n)+")));
  EXPECT_EQ(answer("+\\dump_state", viewOf(infoReply(14'195'000))).answer,
            "dump_state:\n" + text + "RPRT 0\n");
}

// The receive ranges and the transmit ranges (the amateur bands inside them, 60 m included), and
// the model number, by the radio's ID answer; none, or an unknown one, gives 30 kHz-60 MHz.
TEST(RigctlAnswer, DumpStateGivesTheRangesOfTheRadiosId) {
  struct Row {
    const char* id;  // "" for no ID answer
    const char* model;
    std::vector<std::string> receive;   // "low high" in hertz
    std::vector<std::string> transmit;  // "low high" in hertz, each band once
  };
  const std::vector<std::string> hf = {
      "1800000 2000000",   "3500000 4000000",   "5250000 5450000",   "7000000 7300000",
      "10100000 10150000", "14000000 14350000", "18068000 18168000", "21000000 21450000",
      "24890000 24990000", "28000000 29700000"};
  std::vector<std::string> hfAnd6m = hf;
  hfAnd6m.push_back("50000000 54000000");
  std::vector<std::string> ts2000 = hfAnd6m;
  ts2000.push_back("144000000 148000000");
  ts2000.push_back("420000000 450000000");
  const std::vector<Row> rows = {
      {"ID009;", "2009", {"100000 30000000"}, hf},
      {"ID011;", "2005", {"500000 30000000", "50000000 54000000"}, hfAnd6m},
      {"ID019;", "2014", {"300000 60000000", "142000000 152000000", "420000000 450000000"}, ts2000},
      {"ID020;", "2028", {"100000 60000000"}, hfAnd6m},
      {"ID021;", "2031", {"30000 60000000"}, hfAnd6m},
      {"ID022;", "2039", {"300000 60000000"}, hfAnd6m},
      {"ID023;", "2037", {"30000 60000000"}, hfAnd6m},
      {"ID024;", "2041", {"100000 60000000"}, hfAnd6m},
      {"ID017;", "2004", {"500000 30000000"}, hf},
      {"ID099;", "2009", {"30000 60000000"}, hfAnd6m},
      {"", "2009", {"30000 60000000"}, hfAnd6m},
  };
  for (const Row& row : rows) {
    const std::string text = answer("\\dump_state", viewOf(infoReply(14'195'000), "FA00014195000;",
                                                           "FB00014200000;", row.id))
                                 .answer;
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> got;
    for (int i = 0; i < 3 && std::getline(lines, line); ++i) got.push_back(line);
    EXPECT_EQ(got, (std::vector<std::string>{"1", row.model, "0"})) << row.id;
    const auto ranges = [&lines, &line](const char* modes) {
      std::vector<std::string> spans;
      const std::regex range("([0-9]+)\\.000000 ([0-9]+)\\.000000 (0x[0-9a-f]+) .*");
      std::smatch match;
      while (std::getline(lines, line) && line != "0 0 0 0 0 0 0") {
        if (std::regex_match(line, match, range) && match[3] == modes) {
          spans.push_back(match[1].str() + " " + match[2].str());
        }
      }
      return spans;
    };
    EXPECT_EQ(ranges("0x1bf"), row.receive) << row.id;
    EXPECT_EQ(ranges("0x1be"), row.transmit) << row.id;
    EXPECT_NE(text.find(std::string("\nrig_model=") + row.model + "\n"), std::string::npos);
  }
}

// Sets as the radio's model has them. A frequency outside what the radio receives is refused
// and nothing goes out; inside it, the set goes to the radio, which is the judge. The data modes
// digital programs ask for go out as each model sets them.
TEST(RigctlAnswer, SetsFollowTheRadiosModel) {
  struct Row {
    const char* id;  // "" for no ID answer
    const char* line;
    const char* commands;  // "" when refused
  };
  const std::vector<Row> rows = {
      {"ID009;", "F 50313000", ""},
      {"ID009;", "F 30000001", ""},
      {"ID009;", "F 99999", ""},
      {"ID009;", "F 100000", "FA00000100000;"},
      {"ID009;", "F 30000000", "FA00030000000;"},
      {"ID009;", "I 50313000", ""},
      {"ID024;", "F 50313000", "FA00050313000;"},
      {"ID024;", "F 60000001", ""},
      {"ID019;", "F 145800000", "FA00145800000;"},
      {"ID019;", "I 435000000", "FB00435000000;"},
      {"ID019;", "F 100000000", ""},
      {"ID019;", "F 200000", ""},
      {"ID021;", "F 30000", "FA00000030000;"},
      {"ID011;", "F 52000000", "FA00052000000;"},
      {"ID011;", "F 40000000", ""},
      {"", "F 50313000", "FA00050313000;"},
      {"", "F 29999", ""},
      {"ID099;", "F 60000000", "FA00060000000;"},
      {"ID023;", "M PKTUSB -1", "MD2;DA1;DA;"},
      {"ID023;", "M PKTLSB 0", "MD1;DA1;DA;"},
      {"ID021;", "M PKTFM 0", "MD4;DA1;DA;"},
      {"ID021;", "M USB 0", "MD2;DA0;DA;"},
      {"ID023;", "M CW 0", "MD3;DA0;DA;"},
      {"ID024;", "M PKTUSB -1", "MDD;"},
      {"ID024;", "M PKTLSB 0", "MDC;"},
      {"ID022;", "M PKTFM 0", "MDE;"},
      {"ID024;", "M USB 0", "MD2;"},
      {"ID009;", "M PKTUSB -1", "MD2;"},
      {"ID019;", "M PKTLSB 0", "MD1;"},
      {"ID020;", "M PKTFM 0", "MD4;"},
      {"", "M PKTUSB -1", "MD2;"},
      {"ID023;", "X PKTUSB 0", "MD2;DA1;DA;"},
  };
  for (const Row& row : rows) {
    const RadioView view =
        viewOf(infoReply(14'195'000), "FA00014195000;", "FB00014200000;", row.id);
    const Outcome outcome = answer(row.line, view);
    const std::string where = std::string(row.id) + " " + row.line;
    EXPECT_EQ(outcome.radioCommands, row.commands) << where;
    EXPECT_EQ(outcome.answer, *row.commands == 0 ? "RPRT -1\n" : "RPRT 0\n") << where;
  }
}

// m reads the data modes back: the mode letters of the IF, the data switch of the TS-590S/SG, a
// client's PKT set that stands while the radio shows its plain mode; a mode digit outside the
// table is no mode.
TEST(RigctlAnswer, TheModeReadsTheDataModesBack) {
  struct Row {
    const char* name;
    std::vector<std::string> replies;  // after the ID answer
    const char* id;
    const char* standing;  // a client's PKT mode on USB, or ""
    const char* answer;
  };
  const std::string usb = infoReply(14'074'000, '0', '0', '2');
  const std::vector<Row> rows = {
      {"Ts890UsbD", {infoReply(14'074'000, '0', '0', 'D')}, "ID024;", "", "PKTUSB\n12000\n"},
      {"Ts890LsbD", {infoReply(7'074'000, '0', '0', 'C')}, "ID024;", "", "PKTLSB\n12000\n"},
      {"Ts990FmD", {infoReply(29'600'000, '0', '0', 'E')}, "ID022;", "", "PKTFM\n12000\n"},
      {"Ts890AmD", {infoReply(7'100'000, '0', '0', 'F')}, "ID024;", "", "PKTAM\n12000\n"},
      {"Ts890Usb", {usb}, "ID024;", "", "USB\n12000\n"},
      {"Ts590DataOn", {usb, "DA1;"}, "ID023;", "", "PKTUSB\n12000\n"},
      {"Ts590DataOnLsb",
       {infoReply(7'074'000, '0', '0', '1'), "DA1;"},
       "ID021;",
       "",
       "PKTLSB\n12000\n"},
      {"Ts590DataOnCw", {infoReply(7'074'000, '0', '0', '3'), "DA1;"}, "ID023;", "", "CW\n12000\n"},
      {"Ts590DataOff", {usb, "DA0;"}, "ID023;", "", "USB\n12000\n"},
      {"Ts590NoDataAnswerYet", {usb}, "ID023;", "", "USB\n12000\n"},
      {"PlainRadioWithAClientsPkt", {usb}, "ID009;", "PKTUSB", "PKTUSB\n12000\n"},
      {"PlainRadioNowInCw",
       {usb, infoReply(14'074'000, '0', '0', '3')},
       "ID009;",
       "PKTUSB",
       "CW\n12000\n"},
      {"PlainRadioBackInUsb",
       {usb, infoReply(14'074'000, '0', '0', '3'), usb},
       "ID009;",
       "PKTUSB",
       "USB\n12000\n"},
      {"DigitZero", {infoReply(14'074'000, '0', '0', '0')}, "ID009;", "", "RPRT -11\n"},
      {"DigitEight", {infoReply(14'074'000, '0', '0', '8')}, "ID009;", "", "RPRT -11\n"},
      {"LetterA", {infoReply(14'074'000, '0', '0', 'A')}, "ID024;", "", "RPRT -11\n"},
  };
  for (const Row& row : rows) {
    RadioView view;
    view.takeReply(row.id);
    view.takeReply(row.replies.front());
    if (*row.standing != 0) view.standDataMode('2', row.standing);
    for (std::size_t i = 1; i < row.replies.size(); ++i) view.takeReply(row.replies[i]);
    EXPECT_EQ(answer("m", view).answer, row.answer) << row.name;
  }
  RadioView zero = viewOf(infoReply(14'074'000, '0', '0', '0'));
  EXPECT_EQ(answer("x", zero).answer, "RPRT -11\n");
  EXPECT_EQ(answer("+m", zero).answer, "get_mode:\nRPRT -11\n");
}

}  // namespace
}  // namespace dorvane
