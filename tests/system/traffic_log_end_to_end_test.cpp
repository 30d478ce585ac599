// SPDX-License-Identifier: GPL-3.0-or-later
// dorvane --log end to end: in tmux against dorvane-radio, with tracking, a knob turn and a rigctl
// client's command, the log holds exactly the bytes the radio's own log shows it received and
// sent, the client's command marked with the client; a log that cannot be opened, or is not a
// file or a FIFO, stops the run before the terminal is touched; one that fills up costs the run
// nothing but one stderr line, and a FIFO whose reader stops does not hold the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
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
  // With the rigctl service, the radio is asked its ID once the line is open.
  EXPECT_EQ(logged.toRadio.rfind("AI0;ID;IF;FA;FB;", 0), 0u) << logged.toRadio;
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
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string log;
    std::string error;
  } rows[] = {
      {dir.path() + "/none/cat.log",
       "cannot open the log " + dir.path() + "/none/cat.log: No such file or directory"},
      {device, "the log " + device + " is the radio's serial device, not a file or a FIFO"},
      {"/dev/tty", "the log /dev/tty is a terminal, not a file or a FIFO"},
      {"/dev/null", "the log /dev/null is a device, not a file or a FIFO"},
      {dir.path(), "the log " + dir.path() + " is a directory, not a file or a FIFO"},
      {fifo, "the log " + fifo + " is a FIFO that no program opened for reading within 1 s"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.log);
    const testing::Finished run =
        testing::runToEnd({DORVANE_BIN, "--log", row.log, device}, {}, std::chrono::seconds(10));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "dorvane: " + row.error + "; see 'dorvane --help'\n");
  }
  const std::string state = control("state");
  EXPECT_NE(state.find(" received=0 "), std::string::npos) << state;  // nothing was sent
}

// A file that stops taking lines (here the file size limit of the shell, as a full disk does)
// costs the run one stderr line at its end, and leaves no line cut off in the file.
TEST_F(TrafficLogEndToEndTest, ALogThatFillsUpCostsTheRunOneLineAtItsEndAndKeepsWholeLines) {
  const std::string err = dir.path() + "/err";
  tmux = std::make_unique<TmuxSession>("trap '' XFSZ; ulimit -f 1; " + std::string(DORVANE_BIN) +
                                       " --log " + catLog() + " " + device + " 2>" + err +
                                       "; echo $? >" + dir.path() + "/status; exec sleep 600");
  ASSERT_TRUE(rowIs(14, testing::at(26, "VFO-A> 14.195.000 mHz")));
  EXPECT_EQ(control("knob +1000"), "ok");
  ASSERT_TRUE(rowIs(14, testing::at(26, "VFO-A> 14.196.000 mHz")));  // the run went on
  // The radio's own log of the same traffic, line for line, is past what the limit lets in.
  ASSERT_TRUE(testing::waitUntil([&] { return readFile(radioLog()).size() > 3000; }));
  tmux->sendKeys("M-x");
  ASSERT_TRUE(testing::waitUntil([&] { return !readFile(dir.path() + "/status").empty(); }));
  EXPECT_EQ(readFile(dir.path() + "/status"), "0\n");
  EXPECT_TRUE(std::regex_match(
      readFile(err), std::regex("dorvane: the log " + catLog() +
                                ": File too large after [0-9]+ lines; [0-9]+ not logged\n")))
      << readFile(err);
  const std::string log = readFile(catLog());
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), '\n') << log;
  dorvaneTraffic(log);  // every line whole
}

// A FIFO whose reader stops reading holds neither the run nor its end: Alt-X ends it, what did
// not go is counted on stderr, and the reader finds only whole lines.
TEST_F(TrafficLogEndToEndTest, AFifoWhoseReaderStopsDoesNotHoldTheEnd) {
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_GT(fcntl(reader, F_SETPIPE_SZ, 4096), 0);
  const std::string err = dir.path() + "/err";
  tmux = std::make_unique<TmuxSession>(std::string(DORVANE_BIN) + " --log " + fifo + " " + device +
                                       " 2>" + err + "; echo $? >" + dir.path() +
                                       "/status; exec sleep 600");
  ASSERT_TRUE(rowIs(14, testing::at(26, "VFO-A> 14.195.000 mHz")));
  int inPipe = 0;
  ASSERT_TRUE(testing::waitUntil([&] {
    return ioctl(reader, FIONREAD, &inPipe) == 0 && inPipe > 2000;
  })) << inPipe;
  // From here on more is logged than the pipe has room for: the radio's log of the same
  // traffic, line for line, grows by more than the pipe holds.
  const std::size_t radioLogged = readFile(radioLog()).size();
  ASSERT_TRUE(testing::waitUntil([&] { return readFile(radioLog()).size() > radioLogged + 6000; }));
  EXPECT_EQ(control("knob +1000"), "ok");
  ASSERT_TRUE(rowIs(14, testing::at(26, "VFO-A> 14.196.000 mHz")));  // the run went on
  tmux->sendKeys("M-x");
  ASSERT_TRUE(testing::waitUntil([&] { return !readFile(dir.path() + "/status").empty(); }))
      << "Alt-X did not end the run";
  EXPECT_EQ(readFile(dir.path() + "/status"), "0\n");
  EXPECT_TRUE(std::regex_match(
      readFile(err), std::regex("dorvane: the log " + fifo +
                                ": the file fell behind; ([0-9]+) lines not logged \\([0-9]+ "
                                "still waiting after 1 s at the end\\)\n")))
      << readFile(err);
  std::string got;
  char bytes[8192];
  for (ssize_t n; (n = read(reader, bytes, sizeof bytes)) > 0;) got.append(bytes, n);
  close(reader);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), '\n');
  EXPECT_EQ(dorvaneTraffic(got).toRadio.rfind("AI0;IF;FA;FB;", 0), 0u) << got;
}

}  // namespace
}  // namespace dorvane
