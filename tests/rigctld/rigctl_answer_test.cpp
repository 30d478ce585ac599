// SPDX-License-Identifier: GPL-3.0-or-later
// answerRequest: reads from the view, sets as the radio's own commands, and the answers of the
// default and the extended protocol as rigctld gives them for a TS-850S.
#include "rigctld/rigctl_answer.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "rigctld/dump_state.h"
#include "support/replies.h"

namespace dorvane {
namespace {

using testing::infoReply;

RadioView viewOf(const std::string& info, const std::string& vfoA = "FA00014195000;",
                 const std::string& vfoB = "FB00014200000;") {
  RadioView view;
  view.takeReply(info);
  view.takeReply(vfoA);
  view.takeReply(vfoB);
  return view;
}

Outcome answer(const std::string& line, const RadioView& view) {
  return answerRequest(parseRequest(line), view);
}

struct Row {
  std::string line;
  std::string answer;
  std::string radioCommands;  // "" for an answer given at once
};

void expectRows(const RadioView& view, const std::vector<Row>& rows, const char* where) {
  for (const Row& row : rows) {
    const Outcome outcome = answer(row.line, view);
    EXPECT_EQ(outcome.answer, row.answer) << where << ": " << row.line;
    EXPECT_EQ(outcome.radioCommands, row.radioCommands) << where << ": " << row.line;
    EXPECT_EQ(outcome.kind, row.radioCommands.empty() ? Outcome::Kind::answer : Outcome::Kind::send)
        << where << ": " << row.line;
  }
}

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
                 {"M PKTUSB 0", "RPRT -1\n", ""},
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
  for (const char* line : {"f", "v", "m", "s", "t", "i", "F 14074000", "V VFOB", "S 1 VFOB"}) {
    EXPECT_EQ(answer(line, empty).kind, Outcome::Kind::wait) << line;
  }
  EXPECT_EQ(answer("\\chk_vfo", empty).answer, "0\n");
  EXPECT_EQ(answer("\\get_powerstat", empty).answer, "1\n");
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
       {{"\\get_vfo_info VFOA", "14195000\nUSB\n12000\n0\n0\n", ""},
        {"v", "VFOB\n", ""}},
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
      {"UnreadableIfAndNoFrequencyYet", {unreadable, unreadable}, {{"F 14074000", "RPRT 0\n",
       "FA00014074000;"}, {"m", "RPRT -11\n", ""}}, {"f", "i"}},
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

TEST(RigctlAnswer, DumpStateIsTheTs850sAsTheNetClientReadsIt) {
  const std::string& text = dumpStateText();
  EXPECT_EQ(answer("\\dump_state", RadioView()).answer, text);
  EXPECT_EQ(text.rfind("1\n2009\n0\n100000.000000 30000000.000000 0x1bf -1 -1 0x3 0x0\n", 0), 0u);
  EXPECT_NE(text.find("\n0x1bf 12000\n"), std::string::npos);  // the normal passband
  EXPECT_NE(text.find("\nrig_model=2009\n"), std::string::npos);
  EXPECT_NE(text.find("\nrigctld_version=dorvane "), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 5), "done\n");
  // Every line is a protocol line: printable characters only.
  EXPECT_TRUE(std::regex_match(text, std::regex("([ -~]*\n)+")));
  EXPECT_EQ(answer("+\\dump_state", RadioView()).answer, "dump_state:\n" + text + "RPRT 0\n");
}

}  // namespace
}  // namespace dorvane
