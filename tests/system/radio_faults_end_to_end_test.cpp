// SPDX-License-Identifier: GPL-3.0-or-later
// dorvane in tmux against a dorvane-radio that misbehaves on purpose (noise in a reply, a reply
// cut short, replies sent twice or unasked), and every ending with the transmitter keyed by a
// rigctl client: the radio's log and state tell what reached it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/gtest/tmux_session.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/radio_log.h"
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

// One line of the radio's log: its time, tag and text.
using testing::LogEntry;
using testing::readLog;

class RadioFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }
  void TearDown() override {
    tmux.reset();
    radio.reset();
  }

  // dorvane-radio with its log, and dorvane on it in tmux, run by `run` (with the binary's path
  // for DORVANE); its exit status goes to a file, and the pane stays.
  void start(const std::string& arguments = "", const std::string& run = "exec DORVANE",
             bool onScreen = true) {
    radio =
        std::make_unique<Process>(std::vector<std::string>{DORVANE_RADIO_BIN, "--log", logPath()});
    const auto device = radio->readLine(10000);
    ASSERT_TRUE(device.has_value()) << "the radio printed no device";
    std::string command = run;
    command.replace(command.find("DORVANE"), 7, std::string(DORVANE_BIN) + " " + arguments);
    tmux = std::make_unique<TmuxSession>("sh -c 'echo $$ > " + dir.path() + "/pid; " + command +
                                             "'; echo $? > " + statusPath() + "; exec sleep 600",
                                         std::vector<std::string>{"DORVANE_COM1=" + *device});
    if (onScreen) {
      ASSERT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 14.200.000 mHz"))) << tmux->screenDump();
    } else {
      // Off the screen: the radio is asked again after its first replies.
      ASSERT_TRUE(testing::waitUntil([&] {
        std::smatch match;
        const std::string state = control("state");
        return std::regex_search(state, match, std::regex("received=(\\d+)")) &&
               std::stoi(match[1]) >= 7;
      })) << control("state");
    }
  }
  std::string logPath() const { return dir.path() + "/radio.log"; }
  std::string statusPath() const { return dir.path() + "/status"; }

  std::string control(const std::string& line) {
    radio->writeLine(line);
    return radio->readLine(10000).value_or("no answer");
  }
  bool stateReaches(const std::string& text) {
    return testing::waitUntil([&] { return control("state").find(text) != std::string::npos; });
  }
  bool ended() { return !readFile(statusPath()).empty(); }
  // dorvane's exit status as the shell saw it (128 + n for signal n); -1 while it runs on.
  int exitStatus() {
    if (!testing::waitUntil([&] { return ended(); })) return -1;
    return std::stoi(readFile(statusPath()));
  }
  pid_t dorvanePid() {
    testing::waitUntil([&] { return !readFile(dir.path() + "/pid").empty(); });
    return static_cast<pid_t>(std::stol("0" + readFile(dir.path() + "/pid")));
  }
  // Whether the radio's log holds a tx entry with `text`.
  bool sent(const std::string& text) {
    return testing::waitUntil([&] {
      for (const LogEntry& entry : readLog(logPath())) {
        if (entry.tag == "tx" && entry.text == text) return true;
      }
      return false;
    });
  }

  TempDir dir;
  std::unique_ptr<Process> radio;
  std::unique_ptr<TmuxSession> tmux;
};

// A noise byte where the tracker reads a number (the IF reply's function digit) loses that one
// reply: the next IF is asked for and shown, and dorvane runs on to an Alt-X.
TEST_F(RadioFaultsTest, NoiseWhereANumberStandsLosesOnlyThatReply) {
  start();
  ASSERT_EQ(control("garble IF 31 %"), "ok");
  ASSERT_TRUE(sent("IF00014195000     +00000000002%000000;"));
  ASSERT_EQ(control("vfoa 14230000"), "ok");
  EXPECT_TRUE(tmux->rowIs(12, at(14, " VFO-A on Display> 14.230.000 mHz"))) << tmux->screenDump();
  EXPECT_FALSE(ended()) << tmux->screenDump();
  tmux->sendKeys("M-x");
  EXPECT_EQ(exitStatus(), 0) << tmux->screenDump();
}

// What a power cycle leaves: the start of a reply, then a whole one. The whole one is shown. The
// radio is silent meanwhile, so what it sends is the last word until the test ends.
TEST_F(RadioFaultsTest, AReplyCutShortAndThenAWholeOneShowsTheWholeOne) {
  start();
  const struct {
    std::string cut;
    std::string whole;
    int row;
    std::string shown;
  } cases[] = {
      {"IF0001419", "IF00007074000     +000000000020000000;", 12,
       at(14, " VFO-A on Display> 07.074.000 mHz")},
      {"FA00014", "FA00007075000;", 14, at(26, "VFO-A> 07.075.000 mHz")},
      {"FB0001420000", "FB00007076000;", 16, at(26, "VFO-B> 07.076.000 mHz")},
      {"IF0001419500", "IF00003573000     +000000000020000000;", 12,
       at(14, " VFO-A on Display> 03.573.000 mHz")},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(control("silent"), "ok");
    std::this_thread::sleep_for(300ms);  // the replies on their way when it fell silent arrive
    ASSERT_EQ(control("raw " + c.cut + c.whole), "ok");
    EXPECT_TRUE(tmux->rowIs(c.row, c.shown)) << c.cut << "\n" << tmux->screenDump();
    ASSERT_EQ(control("talk"), "ok");
  }
  tmux->sendKeys("M-x");
  EXPECT_EQ(exitStatus(), 0) << tmux->screenDump();
}

// How many of each query the radio has taken in and not yet answered, at its worst, over the
// log entries from `from` on; replies longer than two of their kind were sent unasked.
std::map<std::string, int> mostInFlight(const std::vector<LogEntry>& log, double from) {
  std::map<std::string, int> owed;
  std::map<std::string, int> most;
  for (const LogEntry& entry : log) {
    const std::string kind = entry.text.substr(0, 2);
    if (kind != "IF" && kind != "FA" && kind != "FB") continue;
    const std::size_t length = kind == "IF" ? 38 : 14;
    if (entry.tag == "rx" && entry.text.size() == 3) ++owed[kind];
    if (entry.tag == "tx" && entry.text.size() <= 2 * length) --owed[kind];
    if (entry.at >= from) most[kind] = std::max(most[kind], owed[kind]);
  }
  return most;
}

// Replies sent unasked and replies answered twice keep what is in flight bounded, and once they
// stop the loop is back to one of each.
TEST_F(RadioFaultsTest, ExtraRepliesKeepTheQueriesInFlightBounded) {
  start();
  ASSERT_EQ(control("unasked FA 20"), "ok");
  std::this_thread::sleep_for(1500ms);
  ASSERT_EQ(control("twice any"), "ok");
  std::this_thread::sleep_for(2s);
  ASSERT_EQ(control("twice off"), "ok");
  ASSERT_EQ(control("unasked FB 3"), "ok");
  ASSERT_EQ(control("unasked IF 3"), "ok");
  std::this_thread::sleep_for(2s);
  const std::vector<LogEntry> before = readLog(logPath());
  ASSERT_FALSE(before.empty());
  const double settled = before.back().at;
  std::this_thread::sleep_for(1500ms);
  const std::vector<LogEntry> log = readLog(logPath());
  // While replies come twice, a copy taken before it shows as one can put one more in flight
  // for a turn or two, never more (without the bounds, 20 and more of each were).
  for (const auto& [kind, most] : mostInFlight(log, 0)) EXPECT_LE(most, 3) << kind;
  const std::map<std::string, int> one{{"FA", 1}, {"FB", 1}, {"IF", 1}};
  EXPECT_EQ(mostInFlight(log, settled), one);
  // And it still follows the radio.
  ASSERT_EQ(control("vfoa 14250000"), "ok");
  EXPECT_TRUE(tmux->rowIs(14, at(26, "VFO-A> 14.250.000 mHz"))) << tmux->screenDump();
  tmux->sendKeys("M-x");
  EXPECT_EQ(exitStatus(), 0) << tmux->screenDump();
}

// The transmitter keyed by a rigctl client is unkeyed by every ending that still has the line,
// and when the client that keyed it leaves.
class KeyedEndingsTest : public RadioFaultsTest {
 protected:
  void SetUp() override {
    RadioFaultsTest::SetUp();
    if (IsSkipped()) return;
    rigctl = findProgram("rigctl");
    if (rigctl.empty()) GTEST_SKIP() << "Hamlib's rigctl is not installed (libhamlib-utils)";
    port = testing::freeLoopbackPort();
  }
  // Hamlib's rigctl on dorvane's service, reading commands on its standard input; keys the
  // transmitter and stays connected.
  std::unique_ptr<Process> keyingClient() {
    auto client = std::make_unique<Process>(
        std::vector<std::string>{rigctl, "-m", "2", "-r", "127.0.0.1:" + std::to_string(port)});
    client->writeLine("T 1");
    EXPECT_TRUE(stateReaches("tx=1")) << control("state");
    return client;
  }
  // The last command the radio took in.
  // How many times the radio took in `command`.
  std::size_t taken(const std::string& command) {
    std::size_t count = 0;
    for (const LogEntry& entry : readLog(logPath())) {
      count += entry.tag == "rx" && entry.text == command ? 1 : 0;
    }
    return count;
  }
  std::string lastCommand() {
    std::string last;
    for (const LogEntry& entry : readLog(logPath())) {
      if (entry.tag == "rx") last = entry.text;
    }
    return last;
  }
  std::string rigctlArguments() const { return "--rigctld " + std::to_string(port); }
  // One rigctl command on a connection of its own, as a script runs it; what rigctl printed.
  template <typename... Words>
  std::string rigctlOnce(const Words&... words) {
    Process client({rigctl, "-m", "2", "-r", "127.0.0.1:" + std::to_string(port), words...});
    std::string output;
    while (const std::optional<std::string> line = client.readLine(20000)) output += *line + "\n";
    EXPECT_TRUE(client.waitExit(20000).has_value());
    return output;
  }

  std::string rigctl;
  std::uint16_t port = 0;
};

TEST_F(KeyedEndingsTest, AltXSendsRxFirst) {
  start(rigctlArguments());
  auto client = keyingClient();
  tmux->sendKeys("M-x");
  EXPECT_EQ(exitStatus(), 0) << tmux->screenDump();
  EXPECT_TRUE(stateReaches("tx=0")) << control("state");
  EXPECT_EQ(lastCommand(), "RX;");
}

TEST_F(KeyedEndingsTest, StopSignalsSendRxFirst) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    start(rigctlArguments());
    auto client = keyingClient();
    ASSERT_EQ(kill(dorvanePid(), signal), 0);
    EXPECT_EQ(exitStatus(), 128 + signal) << tmux->screenDump();
    EXPECT_TRUE(stateReaches("tx=0")) << control("state");
    EXPECT_EQ(lastCommand(), "RX;");
    TearDown();
    std::remove(statusPath().c_str());
    std::remove(logPath().c_str());
  }
}

// The terminal fails (dorvane's output goes into a pipe whose reader leaves once the file "stop"
// is there), the line does not: the error trap unkeys before the line closes.
TEST_F(KeyedEndingsTest, TheErrorTrapSendsRxWhenTheLineStillWorks) {
  const std::string stop = dir.path() + "/stop";
  const std::string status = dir.path() + "/piped-status";
  start(rigctlArguments(),
        "{ DORVANE; echo $? > " + status + "; } | sh -c \"while [ ! -e " + stop +
            " ]; do sleep 0.1; done\"; exit $(cat " + status + ")",
        false);
  auto client = keyingClient();
  std::ofstream(stop) << "";
  EXPECT_EQ(exitStatus(), 1);
  EXPECT_TRUE(stateReaches("tx=0")) << control("state");
  EXPECT_EQ(lastCommand(), "RX;");
}

// A script keys with one rigctl command and unkeys with the next, each its own connection: the
// transmitter stays keyed between them, and row 9 says its client has gone; Alt-X unkeys one so
// keyed.
TEST_F(KeyedEndingsTest, AScriptKeysWithOneConnectionAndUnkeysWithTheNext) {
  start(rigctlArguments());
  EXPECT_EQ(rigctlOnce("T", "1"), "");
  EXPECT_TRUE(stateReaches("tx=1")) << control("state");
  EXPECT_TRUE(tmux->waitFor([](const auto& rows) {
    return std::regex_match(rows[8],
                            std::regex(at(32, "USB   TX \\d+ s \\(client gone; limit 180 s\\)")));
  })) << tmux->screenDump();
  // Another client that keys nothing changes nothing when it leaves.
  EXPECT_EQ(rigctlOnce("f"), "14195000\n");
  std::this_thread::sleep_for(1500ms);
  EXPECT_NE(control("state").find("tx=1"), std::string::npos) << control("state");
  EXPECT_EQ(taken("RX;"), 0u);
  EXPECT_EQ(rigctlOnce("T", "0"), "");
  EXPECT_TRUE(stateReaches("tx=0")) << control("state");
  EXPECT_TRUE(tmux->rowIs(9, at(32, "USB"))) << tmux->screenDump();
  EXPECT_EQ(taken("RX;"), 1u);
  EXPECT_FALSE(ended()) << tmux->screenDump();
  // Keyed by a client that has gone, the transmitter is unkeyed by Alt-X.
  EXPECT_EQ(rigctlOnce("T", "1"), "");
  EXPECT_TRUE(stateReaches("tx=1")) << control("state");
  tmux->sendKeys("M-x");
  EXPECT_EQ(exitStatus(), 0) << tmux->screenDump();
  EXPECT_TRUE(stateReaches("tx=0")) << control("state");
  EXPECT_EQ(lastCommand(), "RX;");
  EXPECT_EQ(taken("RX;"), 2u);
}

// The transmit limit ends a keying, counted from it, whether its client stays or has gone.
TEST_F(KeyedEndingsTest, TheTransmitLimitUnkeys) {
  start(rigctlArguments() + " --tx-limit 3");
  const auto rowShows = [this](const std::string& pattern) {
    return tmux->waitFor(
        [&](const auto& rows) { return std::regex_match(rows[8], std::regex(at(32, pattern))); });
  };
  {
    auto client = keyingClient();
    EXPECT_TRUE(rowShows("USB   TX [0-2] s")) << tmux->screenDump();
    EXPECT_TRUE(stateReaches("tx=0")) << control("state");
    EXPECT_EQ(taken("RX;"), 1u);
  }
  EXPECT_EQ(rigctlOnce("T", "1"), "");
  EXPECT_TRUE(rowShows("USB   TX [0-2] s \\(client gone; limit 3 s\\)")) << tmux->screenDump();
  EXPECT_TRUE(stateReaches("tx=0")) << control("state");
  EXPECT_EQ(taken("RX;"), 2u);
  EXPECT_TRUE(tmux->rowIs(9, at(32, "USB"))) << tmux->screenDump();
  // Each "RX;" came 3 s after its "TX;", to within the loop's turn.
  std::vector<double> keyed;
  std::vector<double> unkeyed;
  for (const LogEntry& entry : readLog(logPath())) {
    if (entry.tag == "rx" && entry.text == "TX;") keyed.push_back(entry.at);
    if (entry.tag == "rx" && entry.text == "RX;") unkeyed.push_back(entry.at);
  }
  ASSERT_EQ(keyed.size(), 2u);
  ASSERT_EQ(unkeyed.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_GE(unkeyed[i] - keyed[i], 2.95) << i;
    EXPECT_LT(unkeyed[i] - keyed[i], 4.0) << i;
  }
}

}  // namespace
}  // namespace dorvane
