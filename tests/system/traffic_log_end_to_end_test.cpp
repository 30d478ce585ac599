// SPDX-License-Identifier: GPL-3.0-or-later
// dorvane --log end to end: in tmux against dorvane-radio, with tracking, a knob turn and a rigctl
// client's command, the log holds exactly the bytes the radio's own log shows it received and
// sent, the client's command marked with the client; a log that cannot be opened stops the run
// before the terminal is touched, and one that fills up costs the run nothing but one stderr line.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/gtest/tmux_session.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/test_files.h"
#include "system/run_to_end.h"

namespace dorvane {
namespace {

using testing::Process;
using testing::readFile;
using testing::TempDir;
using testing::TmuxSession;

// The bytes a log line's text stands for: \xNN and \\ undone.
std::string unescaped(const std::string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      bytes += '\\';
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      bytes += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

struct Traffic {
  std::string toRadio;    // every byte sent, in order
  std::string fromRadio;  // every byte received, in order
  std::vector<std::string> lines;
};

// dorvane's log: "MS to-radio[:WHO] TEXT" and "MS from-radio TEXT".
Traffic dorvaneTraffic(const std::string& log) {
  Traffic traffic;
  std::istringstream lines(log);
  std::string line;
  const std::regex form("^([0-9]+) (to-radio(:[a-z0-9-]+)?|from-radio) (.*)$");
  std::smatch match;
  long long last = 0;
  while (std::getline(lines, line)) {
    traffic.lines.push_back(line);
    if (!std::regex_match(line, match, form)) {
      ADD_FAILURE() << "not a log line: " << line;
      continue;
    }
    const long long ms = std::stoll(match[1]);
    EXPECT_GE(ms, last) << line;
    last = ms;
    (match[2].str() == "from-radio" ? traffic.fromRadio : traffic.toRadio) += unescaped(match[4]);
  }
  return traffic;
}

// dorvane-radio's log: "rx" and "drop" are what it received, "tx" what it sent.
Traffic radioTraffic(const std::string& log) {
  Traffic traffic;
  std::istringstream lines(log);
  std::string line;
  const std::regex form("^[0-9.]+ ([a-z]+) (.*)$");
  std::smatch match;
  while (std::getline(lines, line)) {
    if (!std::regex_match(line, match, form)) continue;
    const std::string tag = match[1];
    if (tag == "rx" || tag == "drop") traffic.toRadio += unescaped(match[2]);
    if (tag == "tx") traffic.fromRadio += unescaped(match[2]);
  }
  return traffic;
}

class TrafficLogEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    radio = std::make_unique<Process>(std::vector<std::string>{
        DORVANE_RADIO_BIN, "--vfoa", "14195000", "--vfob", "14200000", "--log", radioLog()});
    device = radio->readLine(10000).value_or("");
    ASSERT_FALSE(device.empty()) << "the radio printed no device";
  }
  std::string radioLog() const { return dir.path() + "/radio.log"; }
  std::string catLog() const { return dir.path() + "/cat.log"; }
  std::string control(const std::string& command) {
    radio->writeLine(command);
    return radio->readLine(10000).value_or("");
  }
  bool rowIs(int row, const std::string& text) {
    const bool shown =
        tmux->waitFor([&](const TmuxSession::Capture& rows) { return rows[row - 1] == text; });
    if (!shown) {
      for (const std::string& line : tmux->lastCapture()) std::cerr << line << "\n";
    }
    return shown;
  }

  TempDir dir;
  std::unique_ptr<Process> radio;
  std::string device;
  std::unique_ptr<TmuxSession> tmux;
};

TEST_F(TrafficLogEndToEndTest, TheLogHoldsExactlyTheBytesTheRadioReceivedAndSent) {
  const std::uint16_t port = testing::freeLoopbackPort();
  tmux = std::make_unique<TmuxSession>(std::string(DORVANE_BIN) + " --log " + catLog() +
                                       " --rigctld " + std::to_string(port) + " " + device + " 2>" +
                                       dir.path() + "/err; exec sleep 600");
  ASSERT_TRUE(rowIs(14, testing::at(26, "VFO-A> 14.195.000 mHz")));
  ASSERT_TRUE(rowIs(16, testing::at(26, "VFO-B> 14.200.000 mHz")));
  tmux->sendKeys("Space");
  ASSERT_TRUE(rowIs(10, testing::at(32, "TRACK ON")));
  EXPECT_EQ(control("knob +1000"), "ok");
  ASSERT_TRUE(rowIs(16, testing::at(26, "VFO-B> 14.201.000 mHz")));

  // A client's set goes out marked with the client.
  const int client = testing::connectLoopback(port);
  ASSERT_GE(client, 0);
  const std::string set = "F 14100000\n";
  ASSERT_EQ(write(client, set.data(), set.size()), static_cast<ssize_t>(set.size()));
  ASSERT_TRUE(rowIs(14, testing::at(26, "VFO-A> 14.100.000 mHz")));
  close(client);

  // Silent, the radio sends nothing more: once dorvane has logged all it sent, Alt-X.
  EXPECT_EQ(control("silent"), "ok");
  ASSERT_TRUE(testing::waitUntil([&] {
    return dorvaneTraffic(readFile(catLog())).fromRadio ==
           radioTraffic(readFile(radioLog())).fromRadio;
  })) << readFile(catLog());
  tmux->sendKeys("M-x");
  // What dorvane sent last reaches the radio a little later.
  ASSERT_TRUE(testing::waitUntil([&] {
    return dorvaneTraffic(readFile(catLog())).toRadio == radioTraffic(readFile(radioLog())).toRadio;
  })) << readFile(catLog())
      << "---\n"
      << readFile(radioLog());

  const Traffic logged = dorvaneTraffic(readFile(catLog()));
  EXPECT_EQ(logged.toRadio.rfind("AI0;IF;FA;FB;", 0), 0u) << logged.toRadio;
  EXPECT_NE(logged.toRadio.find("FB00014201000;"), std::string::npos);  // tracking's command
  bool marked = false;
  for (const std::string& line : logged.lines) {
    marked = marked || std::regex_match(line, std::regex("[0-9]+ to-radio:rigctl-client-1 "
                                                         "FA00014100000;"));
  }
  EXPECT_TRUE(marked) << readFile(catLog());
  EXPECT_EQ(readFile(dir.path() + "/err"), "");
}

TEST_F(TrafficLogEndToEndTest, ALogThatCannotBeOpenedStopsTheRunBeforeTheTerminal) {
  const std::string log = dir.path() + "/none/cat.log";
  const testing::Finished run = testing::runToEnd({DORVANE_BIN, "--log", log, device});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "dorvane: cannot open the log " + log +
                         ": No such file or directory; see 'dorvane --help'\n");
  const std::string state = control("state");
  EXPECT_NE(state.find(" received=0 "), std::string::npos) << state;  // nothing was sent
}

TEST_F(TrafficLogEndToEndTest, ALogThatFillsUpCostsTheRunOneLineAtItsEnd) {
  const std::string err = dir.path() + "/err";
  tmux = std::make_unique<TmuxSession>(std::string(DORVANE_BIN) + " --log /dev/full " + device +
                                       " 2>" + err + "; echo $? >" + dir.path() +
                                       "/status; exec sleep 600");
  ASSERT_TRUE(rowIs(14, testing::at(26, "VFO-A> 14.195.000 mHz")));
  EXPECT_EQ(control("knob +1000"), "ok");
  ASSERT_TRUE(rowIs(14, testing::at(26, "VFO-A> 14.196.000 mHz")));  // the run went on
  tmux->sendKeys("M-x");
  ASSERT_TRUE(testing::waitUntil([&] { return !readFile(dir.path() + "/status").empty(); }));
  EXPECT_EQ(readFile(dir.path() + "/status"), "0\n");
  EXPECT_TRUE(std::regex_match(
      readFile(err),
      std::regex("dorvane: the log /dev/full: No space left on device after 0 lines; [0-9]+ not "
                 "logged\n")))
      << readFile(err);
}

}  // namespace
}  // namespace dorvane
