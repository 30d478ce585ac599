// SPDX-License-Identifier: GPL-3.0-or-later
// dorvane --rigctld end to end: Hamlib's rigctl (the NET rigctl model) against dorvane, which
// runs in tmux on dorvane-radio; the same session against Hamlib's rigctld on a second radio;
// tracking while a client moves VFO A; clients that flood, leave mid-command, come ninth or send
// random bytes, with every command the radio received checked.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/gtest/tmux_session.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/test_files.h"

namespace dorvane {
namespace {

using namespace std::chrono_literals;
using testing::at;
using testing::findProgram;
using testing::Process;
using testing::readFile;
using testing::TempDir;
using testing::TmuxSession;

// A raw protocol client, for what the peer programs never do.
using RawClient = testing::LoopbackClient;

// Every command the radio took in from its log ("rx ..." lines).
std::vector<std::string> commandsReceived(const std::string& log) {
  std::vector<std::string> commands;
  std::istringstream lines(log);
  std::string line;
  const std::regex rx("^[0-9.]+ rx (.*)$");
  std::smatch match;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, match, rx)) commands.push_back(match[1]);
  }
  return commands;
}

class RigctldEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    rigctl = findProgram("rigctl");
    if (rigctl.empty()) GTEST_SKIP() << "Hamlib's rigctl is not installed (libhamlib-utils)";
  }
  void TearDown() override {
    tmux.reset();
    radio.reset();
  }

  void startRadio(const std::string& log, std::unique_ptr<Process>& process, std::string& path,
                  const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv{DORVANE_RADIO_BIN, "--vfoa", "14195000", "--vfob",
                                  "14200000",        "--log",  log};
    argv.insert(argv.end(), options.begin(), options.end());
    process = std::make_unique<Process>(argv);
    const auto line = process->readLine(10000);
    ASSERT_TRUE(line.has_value()) << "the radio printed no device";
    path = *line;
  }
  // dorvane-radio (with `options`), and dorvane on it in tmux serving rigctl on `port`.
  void startDorvane(const std::vector<std::string>& options = {}) {
    startRadio(log(), radio, device, options);
    port = testing::freeLoopbackPort();
    const std::string command =
        std::string(DORVANE_BIN) + " --rigctld " + std::to_string(port) + "; exec sleep 600";
    tmux =
        std::make_unique<TmuxSession>(command, std::vector<std::string>{"DORVANE_COM1=" + device});
    ASSERT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 14.200.000 mHz"))) << tmux->screenDump();
  }
  std::string log() const { return dir.path() + "/radio.log"; }
  // Waits until row `row` (from 1) matches the regular expression `pattern`.
  bool rowMatches(int row, const std::string& pattern) {
    const std::regex wanted(pattern);
    return tmux->waitFor([&](const auto& rows) {
      return static_cast<int>(rows.size()) >= row && std::regex_match(rows[row - 1], wanted);
    });
  }
  // dorvane and its radio ended, the radio's log emptied, for a run of another radio.
  void stopDorvane() {
    tmux.reset();
    radio.reset();
    std::remove(log().c_str());
  }
  // How many of the commands the radio took in are `command`.
  long received(const std::string& command) {
    const std::vector<std::string> commands = commandsReceived(readFile(log()));
    return std::count(commands.begin(), commands.end(), command);
  }

  // One rigctl session of commands against `peerPort`; its standard output.
  std::string session(std::uint16_t peerPort, const std::vector<std::string>& commands) {
    std::vector<std::string> argv{rigctl, "-m", "2", "-r", "127.0.0.1:" + std::to_string(peerPort)};
    argv.insert(argv.end(), commands.begin(), commands.end());
    Process client(argv);
    std::string output;
    while (auto line = client.readLine(20000)) output += *line + "\n";
    const auto status = client.waitExit(20000);
    EXPECT_TRUE(status && !status->signaled && status->code == 0) << "rigctl failed: " << output;
    return output;
  }
  // The replies to the three queries dropped while the radio was silent, which start the loop
  // again at once. An FA reply alone, the same as the last one, may be taken for that reply sent
  // twice, since the other two are owed ahead of it; then the loop starts again only a second
  // later.
  void answerTheDroppedQueries() {
    radio->writeLine("raw IF00014195000     +000000000020000000;FA00014195000;FB00014200000;");
    ASSERT_EQ(radio->readLine(10000), "ok");
  }
  // A client of Hamlib's rigctld once it answers on the port (rigctld listens only once it has
  // opened its radio). Its first connection is kept: one made just after another client has left
  // may be ended by rigctld at once.
  static std::unique_ptr<RawClient> rigctldClient(std::uint16_t port) {
    std::unique_ptr<RawClient> client;
    EXPECT_TRUE(testing::waitUntil([&] {
      client = std::make_unique<RawClient>(port);
      return client->send("\\chk_vfo\n") && client->lines(1, 2000) == "0\n";
    })) << "Hamlib's rigctld does not answer on port "
        << port;
    return client;
  }
  // Whether the silent radio has dropped each of the three queries, so that no reply is owed:
  // a reply still on its way when it fell silent would give a set a turn on the line, where the
  // radio drops it.
  bool noReplyOwed() {
    return testing::waitUntil([&] {
      const std::string heard = readFile(log());
      for (const char* query : {" drop IF;\n", " drop FA;\n", " drop FB;\n"}) {
        if (heard.find(query) == std::string::npos) return false;
      }
      return true;
    });
  }
  std::string state(Process& process) {
    process.writeLine("state");
    return process.readLine(10000).value_or("");
  }
  // The radio's state without the count of commands taken in.
  std::string radioState(Process& process) {
    return std::regex_replace(state(process), std::regex(" received=\\d+"), "");
  }
  bool stateReaches(Process& process, const std::string& text) {
    return testing::waitUntil([&] { return state(process).find(text) != std::string::npos; });
  }
  // Every command dorvane sent the radio is one of its queries or a well-formed set.
  void expectOnlyWellFormedCommands() {
    const std::regex wellFormed(
        "AI0;|ID;|IF;|FA;|FB;|F[AB][0-9]{11};|F[RT][012];|MD[1-79C-E];|DA[01]?;|TX;|RX;");
    for (const std::string& command : commandsReceived(readFile(log()))) {
      EXPECT_TRUE(std::regex_match(command, wellFormed)) << "'" << command << "'";
    }
  }

  TempDir dir;
  std::string rigctl;
  std::unique_ptr<Process> radio;
  std::string device;
  std::uint16_t port = 0;
  std::unique_ptr<TmuxSession> tmux;
};

// The session reads and sets through every command of the list; the radio's state, read on its
// control input, and the answers are held side by side with Hamlib's own rigctld on a second
// radio.
TEST_F(RigctldEndToEndTest, ARigctlSessionGetsWhatRigctldGives) {
  startDorvane();
  const std::vector<std::string> commands{
      "f",    "v", "m", "t",         "F", "14074000", "f",        "M", "LSB",
      "0",    "m", "V", "VFOB",      "v", "f",        "T",        "1", "t",
      "T",    "0", "t", "S",         "1", "VFOA",     "s",        "V", "VFOA",
      "f",    "S", "1", "VFOB",      "s", "I",        "14250000", "S", "0",
      "VFOA", "s", "F", "7074000.5", "f", "M",        "CW",       "0", "m"};
  const std::string ours = session(port, commands);
  EXPECT_TRUE(stateReaches(*radio, "vfoa=7074000 vfob=14250000 function=0 split=0"))
      << state(*radio);
  EXPECT_NE(state(*radio).find("mode=3 tx=0"), std::string::npos);
  EXPECT_EQ(ours,
            "14195000\nVFOA\nUSB\n12000\n0\n14074000\nLSB\n12000\nVFOB\n14200000\n1\n0\n1\n"
            "VFOA\n14074000\n1\nVFOB\n0\nVFOA\n7074000\nCW\n12000\n");
  expectOnlyWellFormedCommands();

  const std::string rigctld = findProgram("rigctld");
  if (rigctld.empty()) GTEST_SKIP() << "Hamlib's rigctld is not installed";
  std::unique_ptr<Process> secondRadio;
  std::string secondDevice;
  startRadio(dir.path() + "/second.log", secondRadio, secondDevice);
  const std::uint16_t rigctldPort = testing::freeLoopbackPort();
  Process daemon({rigctld, "-m", "2009", "-r", secondDevice, "-s", "4800", "-T", "127.0.0.1", "-t",
                  std::to_string(rigctldPort)});
  // Held while rigctl's session runs, so that no client of rigctld has just left.
  const std::unique_ptr<RawClient> first = rigctldClient(rigctldPort);
  const std::string theirs = session(rigctldPort, commands);
  EXPECT_EQ(ours, theirs);
  EXPECT_EQ(radioState(*radio), radioState(*secondRadio));
}

// What loggers ask for beyond the session above: the split mode, the VFO list and details, the
// modes, and choosing a VFO with split on, held request by request against Hamlib's rigctld on a
// second radio. rigctld's stray control characters (a NUL or \x01 before a line end) and its
// missing last line end after the modes are left out of the comparison.
TEST_F(RigctldEndToEndTest, WhatLoggersAskIsAnsweredAsRigctldAnswersIt) {
  const std::string rigctld = findProgram("rigctld");
  if (rigctld.empty()) GTEST_SKIP() << "Hamlib's rigctld is not installed";
  startDorvane();
  std::unique_ptr<Process> secondRadio;
  std::string secondDevice;
  startRadio(dir.path() + "/second.log", secondRadio, secondDevice);
  const std::uint16_t rigctldPort = testing::freeLoopbackPort();
  Process daemon({rigctld, "-m", "2009", "-r", secondDevice, "-s", "4800", "-T", "127.0.0.1", "-t",
                  std::to_string(rigctldPort)});
  const std::unique_ptr<RawClient> first = rigctldClient(rigctldPort);
  RawClient ours(port);
  RawClient& theirs = *first;
  const auto answer = [](RawClient& client, const std::string& request) {
    client.send(request + "\n");
    // The first line within 5 s, then what follows it with pauses under half a second.
    std::string got = client.lines(1, 5000);
    for (std::string more = client.lines(1000, 500); !more.empty();
         more = client.lines(1000, 500)) {
      got += more;
    }
    std::string kept;
    for (char c : got) {
      if (static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\t') kept += c;
    }
    if (!kept.empty() && kept.back() != '\n') kept += '\n';
    return kept;
  };
  // rigctld takes its own X for split on until split is set again, keeps a mode for each VFO after
  // it, and after V keeps the transmit VFO it last set: \get_vfo_info and s are asked where it
  // still tells the radio's state.
  const std::vector<std::string> requests{"\\get_modes",
                                          "x",
                                          "+x",
                                          "X CW 500",
                                          "x",
                                          "+X LSB 0",
                                          "m",
                                          "\\get_vfo_list",
                                          "+\\get_vfo_list",
                                          "S 1 VFOB",
                                          "\\get_vfo_info VFOA",
                                          "\\get_vfo_info VFOB",
                                          "+\\get_vfo_info VFOA",
                                          "X USB 2400",
                                          "x",
                                          "V VFOB",
                                          "v",
                                          "V VFOA",
                                          "s",
                                          "S 0 VFOA",
                                          "s",
                                          "X RTTY 0",
                                          "m"};
  for (const std::string& request : requests) {
    EXPECT_EQ(answer(ours, request), answer(theirs, request)) << request;
  }
  // rigctld's own X leaves its radio on VFO B with split; dorvane's radio is as the session left
  // it.
  EXPECT_TRUE(stateReaches(*radio, "function=0 split=0"));
  EXPECT_NE(state(*radio).find("mode=6"), std::string::npos) << state(*radio);
  expectOnlyWellFormedCommands();
}

TEST_F(RigctldEndToEndTest, StartUpQueriesGetRigctldsAnswers) {
  startDorvane();
  RawClient client(port);
  client.send("\\chk_vfo\n\\get_powerstat\n+f\n;\\get_mode\nq\n");
  EXPECT_EQ(client.lines(6),
            "0\n1\nget_freq:\nFrequency: 14195000\nRPRT 0\nget_mode:;Mode: USB;Passband: "
            "12000;RPRT 0\nRPRT 0\n");
  client.lines(1, 2000);
  EXPECT_TRUE(client.ended());
}

TEST_F(RigctldEndToEndTest, ReadsAreAnsweredWhileTheRadioIsSilent) {
  startDorvane();
  radio->writeLine("silent");
  ASSERT_EQ(radio->readLine(10000), "ok");
  ASSERT_TRUE(noReplyOwed()) << readFile(log());
  RawClient client(port);
  client.send("f\nv\n");
  EXPECT_EQ(client.lines(2, 3000), "14195000\nVFOA\n");
  // A set waits for the next turn, which comes with the radio's next reply, for 2 s at most.
  client.send("F 14074000\n");
  EXPECT_EQ(client.lines(1, 200), "");
  radio->writeLine("talk");
  ASSERT_EQ(radio->readLine(10000), "ok");
  answerTheDroppedQueries();
  EXPECT_EQ(client.lines(1), "RPRT 0\n");
  EXPECT_TRUE(stateReaches(*radio, "vfoa=14074000"));
}

// What the radio did with a set is what the client is told: a refused set is "RPRT -9" and the
// view keeps the radio's own frequency; a radio that has gone makes reads and sets "RPRT -5" within
// two seconds, and a set it never took is not sent once it talks again.
TEST_F(RigctldEndToEndTest, ClientsAreToldWhatTheRadioDid) {
  startDorvane();
  RawClient client(port);
  radio->writeLine("refuse FA");
  ASSERT_EQ(radio->readLine(10000), "ok");
  client.send("F 14090000\nf\n");
  EXPECT_EQ(client.lines(2), "RPRT -9\n14195000\n");
  radio->writeLine("refuse off");
  ASSERT_EQ(radio->readLine(10000), "ok");

  radio->writeLine("silent");
  ASSERT_EQ(radio->readLine(10000), "ok");
  ASSERT_TRUE(noReplyOwed()) << readFile(log());
  client.send("F 18090000\n");
  EXPECT_EQ(client.lines(1, 4000), "RPRT -5\n");
  std::this_thread::sleep_for(2000ms);
  client.send("f\n\\chk_vfo\n");
  EXPECT_EQ(client.lines(2, 4000), "RPRT -5\n0\n");
  radio->writeLine("talk");
  ASSERT_EQ(radio->readLine(10000), "ok");
  answerTheDroppedQueries();
  std::this_thread::sleep_for(500ms);  // the radio talks again
  client.send("f\n");
  EXPECT_EQ(client.lines(1), "14195000\n");
  EXPECT_NE(state(*radio).find("vfoa=14195000 "), std::string::npos) << state(*radio);
  for (const std::string& command : commandsReceived(readFile(log()))) {
    EXPECT_NE(command, "FA00018090000;");
  }
}

// Before the radio's first replies a read is answered "RPRT -5" after two seconds; an IF reply
// whose function or split is not a digit the radio uses changes nothing a command is made from.
TEST_F(RigctldEndToEndTest, NoRequestWaitsForEverAndNoMalformedCommandGoesOut) {
  startRadio(log(), radio, device);
  radio->writeLine("silent");
  ASSERT_EQ(radio->readLine(10000), "ok");
  port = testing::freeLoopbackPort();
  tmux = std::make_unique<TmuxSession>(
      std::string(DORVANE_BIN) + " --rigctld " + std::to_string(port) + "; exec sleep 600",
      std::vector<std::string>{"DORVANE_COM1=" + device});
  ASSERT_TRUE(testing::waitUntil([&] { return RawClient(port).connected(); }));
  RawClient client(port);
  client.send("f\n");
  EXPECT_EQ(client.lines(1, 4000), "RPRT -5\n");
  radio->writeLine("talk");
  ASSERT_EQ(radio->readLine(10000), "ok");
  ASSERT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 14.200.000 mHz"))) << tmux->screenDump();
  client.send("f\n");
  EXPECT_EQ(client.lines(1), "14195000\n");
  for (const char function : {'X', '\x1b', '7'}) {
    radio->writeLine(std::string("raw IF00014195000     +00000000002") + function + "000000;");
    ASSERT_EQ(radio->readLine(10000), "ok");
    std::this_thread::sleep_for(100ms);
    client.send("S 0 VFOA\n");
    EXPECT_EQ(client.lines(1), "RPRT 0\n");
  }
  expectOnlyWellFormedCommands();
}

TEST_F(RigctldEndToEndTest, TrackingFollowsAClientThatMovesVfoA) {
  startDorvane();
  tmux->sendKeys("Space");
  ASSERT_TRUE(tmux->rowIs(10, at(32, "TRACK ON"))) << tmux->screenDump();
  EXPECT_EQ(session(port, {"F", "14100000"}), "");
  EXPECT_TRUE(tmux->rowIs(14, at(26, "VFO-A> 14.100.000 mHz"))) << tmux->screenDump();
  EXPECT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 14.105.000 mHz"))) << tmux->screenDump();
  EXPECT_TRUE(stateReaches(*radio, "vfoa=14100000 vfob=14105000"));
  // A client that sets VFO B while tracking sets the offset instead: VFO B stays where the client
  // put it and follows VFO A from there.
  EXPECT_EQ(session(port, {"I", "14300000"}), "");
  EXPECT_TRUE(stateReaches(*radio, "vfoa=14100000 vfob=14300000"));
  EXPECT_EQ(session(port, {"F", "14110000"}), "");
  EXPECT_TRUE(stateReaches(*radio, "vfoa=14110000 vfob=14310000"));
  EXPECT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 14.310.000 mHz"))) << tmux->screenDump();
  expectOnlyWellFormedCommands();
}

TEST_F(RigctldEndToEndTest, TwoClientsAtOnce) {
  startDorvane();
  std::string polled;
  std::thread poller([&] { polled = session(port, std::vector<std::string>(20, "f")); });
  std::vector<std::string> sets;
  for (int i = 1; i <= 10; ++i) {
    sets.insert(sets.end(), {"F", std::to_string(14000000 + 1000 * i)});
  }
  session(port, sets);
  poller.join();
  EXPECT_EQ(std::count(polled.begin(), polled.end(), '\n'), 20) << polled;
  EXPECT_TRUE(std::regex_match(polled, std::regex("(14[0-9]{6}\n){20}"))) << polled;
  EXPECT_TRUE(stateReaches(*radio, "vfoa=14010000"));
  EXPECT_EQ(session(port, {"f"}), "14010000\n");
}

// A client sends set after set without reading; the screen keeps up with the knob, another
// client is answered, and nothing but whole commands reaches the radio.
TEST_F(RigctldEndToEndTest, AFloodIsHeldBackAndTheTrackerKeepsItsPace) {
  startDorvane();
  RawClient flood(port);
  std::string burst;
  for (int i = 0; i < 2000; ++i) burst += "F " + std::to_string(7000000 + i) + "\n";
  ASSERT_TRUE(flood.send(burst));
  // The operator puts VFO B on the display: the flood's sets move VFO B from then on, and the
  // other client learns of it at once.
  radio->writeLine("function 1");
  radio->readLine(10000);
  // (A raw client: rigctl itself, opening on VFO B, sets VFO A and back to read both modes.)
  RawClient other(port);
  EXPECT_TRUE(testing::waitUntil([&] {
    other.send("v\n");
    return other.lines(1) == "VFOB\n";
  }));
  // Once a set of VFO B has reached the radio, every earlier set of VFO A has too.
  EXPECT_TRUE(stateReaches(*radio, "vfob=700"));
  for (int step = 1; step <= 3; ++step) {
    radio->writeLine("vfoa " + std::to_string(21000000 + step * 1000));
    EXPECT_EQ(radio->readLine(10000), "ok");
    EXPECT_TRUE(tmux->rowIs(14, at(26, "VFO-A> 21.00" + std::to_string(step) + ".000 mHz")))
        << tmux->screenDump();
  }
  // The flood is still going: its sets keep coming, one a turn.
  const std::string vfoB = std::regex_replace(state(*radio), std::regex(".*vfob=(\\d+).*"), "$1");
  EXPECT_TRUE(
      testing::waitUntil([&] { return state(*radio).find("vfob=" + vfoB) == std::string::npos; }));
  expectOnlyWellFormedCommands();
}

TEST_F(RigctldEndToEndTest, ClientsThatLeaveMidCommandComeNinthOrSendNoise) {
  startDorvane();
  {
    RawClient leaver(port);
    leaver.send("F 7050000\nF 7060");  // the second command never ends
    EXPECT_EQ(leaver.lines(1), "RPRT 0\n");
  }
  EXPECT_TRUE(stateReaches(*radio, "vfoa=7050000"));
  EXPECT_TRUE(tmux->rowIs(14, at(26, "VFO-A> 07.050.000 mHz"))) << tmux->screenDump();

  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < 8; ++i) {
    clients.push_back(std::make_unique<RawClient>(port));
    clients.back()->send("v\n");
    EXPECT_EQ(clients.back()->lines(1), "VFOA\n");
  }
  RawClient ninth(port);
  ninth.send("v\n");
  EXPECT_EQ(ninth.lines(1, 3000), "");
  EXPECT_TRUE(ninth.ended());
  clients.pop_back();
  EXPECT_TRUE(testing::waitUntil([&] {
    RawClient late(port);
    late.send("v\n");
    return late.lines(1, 1000) == "VFOA\n";
  }));

  std::mt19937 random(16);
  RawClient noise(port);
  for (int burst = 0; burst < 50; ++burst) {
    std::string bytes;
    for (int i = 0; i < 200; ++i) {
      const unsigned pick = random() % 12;
      bytes.push_back(pick == 0   ? '\n'
                      : pick == 1 ? "FfMmVvTtSsIi\\+ "[random() % 15]
                                  : static_cast<char>(random() % 256));
    }
    noise.send(bytes);
    noise.lines(1, 20);
  }
  clients.clear();
  // dorvane still tracks the radio and answers.
  radio->writeLine("vfoa 14195000");
  radio->readLine(10000);
  EXPECT_TRUE(tmux->rowIs(14, at(26, "VFO-A> 14.195.000 mHz"))) << tmux->screenDump();
  EXPECT_EQ(session(port, {"f"}), "14195000\n");
  expectOnlyWellFormedCommands();
}

// A POST to the port, as any web page can make: the connection ends without an answer, and the
// radio is neither keyed nor moved.
TEST_F(RigctldEndToEndTest, AWebRequestNeitherKeysNorMovesTheRadio) {
  const std::string curl = findProgram("curl");
  if (curl.empty()) GTEST_SKIP() << "curl is not installed";
  startDorvane();
  Process post({curl, "-s", "-o", "/dev/null", "-X", "POST", "--data-binary",
                "T 1\nF 7074000\nM CW 500\n", "http://127.0.0.1:" + std::to_string(port) + "/"});
  const auto status = post.waitExit(20000);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 52);  // curl's "empty reply from server"
  // A set of another client reaches the radio: any set of the page's would have gone before.
  EXPECT_EQ(session(port, {"F", "14100000"}), "");
  EXPECT_TRUE(stateReaches(*radio, "vfoa=14100000 vfob=14200000")) << state(*radio);
  EXPECT_NE(state(*radio).find("mode=2 tx=0"), std::string::npos) << state(*radio);
  for (const std::string& command : commandsReceived(readFile(log()))) {
    EXPECT_TRUE(command == "AI0;" || command == "ID;" || command == "IF;" || command == "FA;" ||
                command == "FB;" || command == "FA00014100000;")
        << command;
  }
}

// Eight clients leave while their sets wait for a silent radio: a new client is served at once,
// and the sets of those gone never reach the radio.
TEST_F(RigctldEndToEndTest, ClientsThatLeaveWhileTheirSetsWaitFreeTheirPlaces) {
  startDorvane();
  radio->writeLine("silent");
  ASSERT_EQ(radio->readLine(10000), "ok");
  std::this_thread::sleep_for(300ms);  // a reply already on its way arrives
  {
    std::vector<std::unique_ptr<RawClient>> leavers;
    for (int i = 0; i < 8; ++i) {
      leavers.push_back(std::make_unique<RawClient>(port));
      leavers.back()->send("F 14074000\n");
    }
    EXPECT_EQ(leavers.back()->lines(1, 500), "");  // the sets wait for the radio
  }
  RawClient next(port);
  next.send("\\chk_vfo\n");
  EXPECT_EQ(next.lines(1, 3000), "0\n");
  radio->writeLine("talk");
  ASSERT_EQ(radio->readLine(10000), "ok");
  answerTheDroppedQueries();
  EXPECT_EQ(session(port, {"F", "14100000"}), "");
  EXPECT_TRUE(stateReaches(*radio, "vfoa=14100000")) << state(*radio);
  EXPECT_EQ(readFile(log()).find("FA00014074000;"), std::string::npos);
}

TEST_F(RigctldEndToEndTest, AnAddressInUseIsOneLineOnStderr) {
  startRadio(log(), radio, device);
  const int fd = testing::bindLoopback(true);
  ASSERT_GE(fd, 0);
  const std::string taken = std::to_string(testing::portOf(fd));
  const std::string err = dir.path() + "/stderr";
  Process dorvane({"/bin/sh", "-c", std::string(DORVANE_BIN) + " --rigctld " + taken + " 2>" + err},
                  {{"DORVANE_COM1", device}}, testing::ErrorOutput::shared,
                  testing::Input::terminal);
  const auto status = dorvane.waitExit(10000);
  close(fd);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 1);
  EXPECT_EQ(readFile(err),
            "dorvane: cannot listen on 127.0.0.1:" + taken +
                ": Address already in use (is rigctld or another dorvane already serving it? "
                "try --rigctld " +
                std::to_string(std::stoi(taken) + 1) + ")\n");
  EXPECT_TRUE(commandsReceived(readFile(log())).empty());  // the radio was never spoken to
}

// An address beyond this machine is told at start, one line on stderr, and stays marked OPEN on
// the sharing line; loopback is neither. The service works the same on both.
TEST_F(RigctldEndToEndTest, AnAddressOpenToTheNetworkIsToldAndMarked) {
  startRadio(log(), radio, device);
  const std::string err = dir.path() + "/stderr";
  for (const std::string host : {"*", "localhost"}) {
    port = testing::freeLoopbackPort();
    const std::string served = "0.0.0.0:" + std::to_string(port);
    const bool open = host == "*";
    tmux =
        std::make_unique<TmuxSession>(std::string(DORVANE_BIN) + " --rigctld '" + host + ":" +
                                          std::to_string(port) + "' 2>" + err + "; exec sleep 600",
                                      std::vector<std::string>{"DORVANE_COM1=" + device});
    const std::string row21 = open ? "OPEN " + served + "  TS-850S  0 clients"
                                   : "127.0.0.1:" + std::to_string(port) + "  TS-850S  0 clients";
    EXPECT_TRUE(tmux->rowIs(21, row21)) << tmux->screenDump();
    EXPECT_EQ(readFile(err),
              open ? "dorvane: the rigctl service at " + served +
                         " is open to the network: anyone who can reach it can key the "
                         "transmitter\n"
                   : "")
        << host;
    RawClient client(port);
    ASSERT_TRUE(client.send("f\n"));
    EXPECT_EQ(client.lines(1), "14195000\n") << host;
    tmux.reset();
  }
}

// The sharing line: the address served, the radio's model by its ID, the clients connected and
// the latest set a client had sent to the radio; a client that keys the transmitter is shown on
// the mode row too.
TEST_F(RigctldEndToEndTest, TheScreenShowsTheSharingAndWhatAClientDid) {
  startDorvane();
  const std::string address = "127.0.0.1:" + std::to_string(port) + "  TS-850S";
  EXPECT_TRUE(tmux->rowIs(21, address + "  0 clients")) << tmux->screenDump();
  EXPECT_TRUE(tmux->rowIs(9, at(32, "USB"))) << tmux->screenDump();
  {
    RawClient logger(port);
    ASSERT_TRUE(logger.connected());
    EXPECT_TRUE(tmux->rowIs(21, address + "  1 client")) << tmux->screenDump();
    ASSERT_TRUE(logger.send("T 1\n"));
    EXPECT_EQ(logger.lines(1), "RPRT 0\n");
    EXPECT_TRUE(tmux->rowIs(21, address + "  1 client  last: T 1")) << tmux->screenDump();
    EXPECT_TRUE(rowMatches(9, at(32, "USB   TX \\d+ s"))) << tmux->screenDump();
    RawClient second(port);
    ASSERT_TRUE(second.send("M CW 0\n"));
    EXPECT_EQ(second.lines(1), "RPRT 0\n");
    EXPECT_TRUE(tmux->rowIs(21, address + "  2 clients  last: M CW 0")) << tmux->screenDump();
    EXPECT_TRUE(rowMatches(9, at(32, "CW    TX \\d+ s"))) << tmux->screenDump();
    ASSERT_TRUE(logger.send("T 0\n"));
    EXPECT_EQ(logger.lines(1), "RPRT 0\n");
    EXPECT_TRUE(tmux->rowIs(9, at(32, "CW"))) << tmux->screenDump();
  }
  EXPECT_TRUE(tmux->rowIs(21, address + "  0 clients  last: T 0")) << tmux->screenDump();
  // The described places stand as before.
  const auto rows = tmux->capture();
  EXPECT_EQ(rows[7], at(32, "SPLIT OFF"));
  EXPECT_EQ(rows[13], at(26, "VFO-A> 14.195.000 mHz"));
  EXPECT_EQ(rows[22], "Alt-X> eXit    Space Bar> B Tracks A    O's show communication activity");
  EXPECT_EQ(rows[23], "");
}

// A client that moves VFO A while tracking: VFO B follows at the offset typed, which stays shown.
TEST_F(RigctldEndToEndTest, TheOffsetShownFollowsTrackingWhileAClientMovesVfoA) {
  startDorvane();
  tmux->sendLiteral("2");
  ASSERT_TRUE(tmux->rowIs(11, at(32, "B = A + 2.000 kHz"))) << tmux->screenDump();
  EXPECT_TRUE(stateReaches(*radio, "vfoa=14195000 vfob=14197000"));
  EXPECT_EQ(session(port, {"F", "14100000"}), "");
  EXPECT_TRUE(stateReaches(*radio, "vfoa=14100000 vfob=14102000"));
  EXPECT_EQ(tmux->capture()[10], at(32, "B = A + 2.000 kHz"));
}

// Each form of the IF answer dorvane-radio gives (--if-form), on VFO B with split on: the screen
// and the reads come from the fields at their places counted from the end, tracking follows the
// knob, and sets go out and are confirmed.
TEST_F(RigctldEndToEndTest, EachFormOfTheIfAnswerIsReadAndSetThrough) {
  for (const char* form : {"38", "38-step", "39", "41"}) {
    SCOPED_TRACE(form);
    startDorvane({"--if-form", form, "--function", "1", "--split", "1"});
    EXPECT_TRUE(tmux->rowIs(8, at(32, "SPLIT ON"))) << tmux->screenDump();
    EXPECT_TRUE(tmux->rowIs(9, at(32, "USB"))) << tmux->screenDump();
    EXPECT_TRUE(tmux->rowIs(12, at(15, "VFO-B on Display> 14.200.000 mHz"))) << tmux->screenDump();
    tmux->sendLiteral(" ");
    ASSERT_TRUE(tmux->rowIs(10, at(32, "TRACK ON"))) << tmux->screenDump();
    radio->writeLine("knob +1000");
    ASSERT_EQ(radio->readLine(10000), "ok");
    EXPECT_TRUE(stateReaches(*radio, "vfoa=14196000 vfob=14201000")) << state(*radio);
    tmux->sendLiteral(" ");
    ASSERT_TRUE(tmux->rowIs(10, at(32, "TRACK OFF"))) << tmux->screenDump();
    radio->writeLine("knob -1000");
    ASSERT_EQ(radio->readLine(10000), "ok");
    radio->writeLine("vfob 14200000");
    ASSERT_EQ(radio->readLine(10000), "ok");
    EXPECT_TRUE(stateReaches(*radio, "vfoa=14195000 vfob=14200000")) << state(*radio);
    // The service reads what the radio reported: once the screen shows it, so does the view.
    ASSERT_TRUE(tmux->rowIs(14, at(26, "VFO-A> 14.195.000 mHz"))) << tmux->screenDump();
    ASSERT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 14.200.000 mHz"))) << tmux->screenDump();
    RawClient client(port);
    client.send("f\nv\ns\nm\nt\n");
    EXPECT_EQ(client.lines(7), "14200000\nVFOB\n1\nVFOA\nUSB\n12000\n0\n");
    client.send("V VFOA\nv\ns\nM CW 0\nm\nF 7074000\nf\n");
    EXPECT_EQ(client.lines(9), "RPRT 0\nVFOA\n1\nVFOB\nRPRT 0\nCW\n12000\nRPRT 0\n7074000\n");
    EXPECT_NE(state(*radio).find("vfoa=7074000 vfob=14200000 function=0 split=1"),
              std::string::npos)
        << state(*radio);
    stopDorvane();
  }
}

// WSJT-X's exchange with Mode "Data/Pkt": the data mode set, then keying and unkeying, on a
// TS-590SG (the plain mode and its data switch), a TS-890S (the data mode letter) and the
// default TS-850S, which has no data mode (the plain mode). Each reads its data mode back.
TEST_F(RigctldEndToEndTest, WsjtxSetsTheDataModeThenKeysAndUnkeys) {
  struct Row {
    const char* id;          // "" for the default
    const char* commands;    // what the mode set sends
    const char* radioState;  // the radio's mode and data switch after it
  };
  const std::vector<Row> rows = {
      {"023", "MD2;DA1;DA;", "mode=2 tx=0 data=1"},
      {"024", "MDD;", "mode=D tx=0 data=0"},
      {"", "MD2;", "mode=2 tx=0 data=0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    std::vector<std::string> options;
    if (*row.id != 0) options = {"--id", row.id};
    startDorvane(options);
    EXPECT_EQ(session(port, {"M", "PKTUSB", "-1"}), "");
    EXPECT_TRUE(stateReaches(*radio, row.radioState)) << state(*radio);
    RawClient client(port);
    client.send("M PKTUSB -1\nm\nT 1\nt\n");
    EXPECT_EQ(client.lines(5), "RPRT 0\nPKTUSB\n12000\nRPRT 0\n1\n");
    EXPECT_NE(state(*radio).find("tx=1"), std::string::npos) << state(*radio);
    client.send("T 0\nm\n");
    EXPECT_EQ(client.lines(3), "RPRT 0\nPKTUSB\n12000\n");
    EXPECT_TRUE(stateReaches(*radio, row.radioState)) << state(*radio);
    std::string sent;
    for (const std::string& command : commandsReceived(readFile(log()))) {
      if (command.starts_with("MD") || command.starts_with("DA")) sent += command;
    }
    EXPECT_EQ(sent, std::string(row.commands) + row.commands);
    // Back to plain USB: the data mode no longer stands.
    client.send("M USB 0\nm\n");
    EXPECT_EQ(client.lines(3), "RPRT 0\nUSB\n12000\n");
    expectOnlyWellFormedCommands();
    stopDorvane();
  }
}

// dorvane asks the radio its ID once the line is open, and again when it talks after a silence;
// the answer goes to the service without upsetting the tracker's queries. The service then
// serves that model: its Hamlib number and ranges, sets inside them sent, outside them refused
// with nothing sent, and its name on the sharing row.
TEST_F(RigctldEndToEndTest, TheServiceServesTheModelTheRadiosIdNames) {
  startDorvane({"--id", "019"});
  EXPECT_TRUE(tmux->rowIs(21, "127.0.0.1:" + std::to_string(port) + "  TS-2000  0 clients"))
      << tmux->screenDump();
  // The ID answer is no answer to a query: each query goes again once its own reply has come.
  ASSERT_TRUE(testing::waitUntil([&] { return received("FB;") >= 3; }));
  const std::vector<std::string> first = commandsReceived(readFile(log()));
  ASSERT_GE(first.size(), 11u);
  EXPECT_EQ(std::vector<std::string>(first.begin(), first.begin() + 11),
            (std::vector<std::string>{"AI0;", "ID;", "IF;", "FA;", "FB;", "IF;", "FA;", "FB;",
                                      "IF;", "FA;", "FB;"}));
  RawClient client(port);
  client.send("\\dump_state\n");
  const std::string dump = client.receive(2000, 200);
  EXPECT_NE(dump.find("\n2014\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\n144000000.000000 148000000.000000 0x1be "), std::string::npos) << dump;
  EXPECT_NE(dump.find("\nrig_model=2014\n"), std::string::npos) << dump;
  client.send("F 145800000\nf\nF 500000000\nf\n");
  EXPECT_EQ(client.lines(4), "RPRT 0\n145800000\nRPRT -1\n145800000\n");
  radio->writeLine("refuse FA 1");
  ASSERT_EQ(radio->readLine(10000), "ok");
  client.send("F 435000000\nf\n");
  EXPECT_EQ(client.lines(2), "RPRT -9\n145800000\n");
  EXPECT_EQ(received("FA00500000000;"), 0);
  // Hamlib's own client reads the model's \dump_state at start, and sets 70 cm through it.
  EXPECT_EQ(session(port, {"F", "435000000", "f", "F", "145800000"}), "435000000\n");
  EXPECT_EQ(received("ID;"), 1);  // the tracker's queries and the sets came after it

  radio->writeLine("silent");
  ASSERT_EQ(radio->readLine(10000), "ok");
  ASSERT_TRUE(noReplyOwed()) << readFile(log());
  std::this_thread::sleep_for(2500ms);
  radio->writeLine("talk");
  ASSERT_EQ(radio->readLine(10000), "ok");
  // The replies to the queries dropped while silent, which start the loop again at once.
  radio->writeLine("raw IF00145800000     +000000000020000000;FA00145800000;FB00014200000;");
  ASSERT_EQ(radio->readLine(10000), "ok");
  EXPECT_TRUE(testing::waitUntil([&] { return received("ID;") == 2; })) << readFile(log());
  RawClient after(port);
  after.send("f\nv\n");
  EXPECT_EQ(after.lines(2), "145800000\nVFOA\n") << readFile(log());
}

// A TS-850S: HF only. 6 m is outside what it receives.
TEST_F(RigctldEndToEndTest, ARadioWithoutSixMetresIsNotSetThere) {
  startDorvane();
  RawClient client(port);
  client.send("F 50313000\nI 50313000\nF 14074000\nf\n");
  EXPECT_EQ(client.lines(4), "RPRT -1\nRPRT -1\nRPRT 0\n14074000\n");
  EXPECT_EQ(received("FA00050313000;"), 0);
  EXPECT_EQ(received("FB00050313000;"), 0);
}

// Without the service the radio is never asked its ID.
TEST_F(RigctldEndToEndTest, ARunWithoutTheServiceNeverAsksTheId) {
  startRadio(log(), radio, device);
  tmux = std::make_unique<TmuxSession>(std::string(DORVANE_BIN) + "; exec sleep 600",
                                       std::vector<std::string>{"DORVANE_COM1=" + device});
  ASSERT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 14.200.000 mHz"))) << tmux->screenDump();
  EXPECT_TRUE(testing::waitUntil([&] { return received("FB;") >= 3; }));
  const std::vector<std::string> commands = commandsReceived(readFile(log()));
  ASSERT_GE(commands.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 4),
            (std::vector<std::string>{"AI0;", "IF;", "FA;", "FB;"}));
  EXPECT_EQ(received("ID;"), 0);
}

}  // namespace
}  // namespace dorvane
