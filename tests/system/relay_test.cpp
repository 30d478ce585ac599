// SPDX-License-Identifier: GPL-3.0-or-later
// dorvane-radio --relay: every byte passes unchanged both ways between the relay's pty and the
// radio's device, the trace records it with times, and dorvane works through it end to end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/pty_pair.h"
#include "support/test_files.h"
#include "support/gtest/tmux_session.h"

namespace dorvane {
namespace {

using namespace std::chrono_literals;
using testing::Process;
using testing::PtyPair;
using testing::TmuxSession;
using testing::readFile;

// Upper bound for the waits below; a wait ends as soon as its condition holds, so a passing run
// seldom comes near it.
constexpr int kWait = 10000;  // ms: generous, for things that should happen

// The set includes NUL, carriage return, newline, Ctrl-C and XON/XOFF, the codes a terminal line
// changes or swallows unless it is raw. The counter is an int because an 8-bit one would wrap at
// 255 and the loop would not end.
std::string allCodes() {
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  return all;
}

// The bytes of one direction of a trace, its escapes undone. Fails the test on a line that is
// not "<seconds>.<micros> <tag> <bytes>" or whose time goes backwards.
std::map<std::string, std::string> tracedBytes(const std::string& trace) {
  std::map<std::string, std::string> bytes;
  const std::regex line("(\\d+\\.\\d{6}) (to-radio|from-radio) (.*)");
  std::istringstream in(trace);
  std::string text;
  double last = 0;
  while (std::getline(in, text)) {
    std::smatch m;
    if (!std::regex_match(text, m, line)) {
      ADD_FAILURE() << "not a trace line: " << text;
      continue;
    }
    const double at = std::stod(m[1].str());
    EXPECT_GE(at, last) << text;
    last = at;
    const std::string escaped = m[3].str();
    // Lines with the same tag are joined, so a caller's search works however the relay divided the
    // stream into lines.
    std::string& out = bytes[m[2].str()];
    for (std::size_t i = 0; i < escaped.size(); ++i) {
      if (escaped[i] != '\\') {
        out.push_back(escaped[i]);
      } else if (escaped.compare(i, 2, "\\\\") == 0) {
        out.push_back('\\');
        i += 1;
      } else {
        // A hex escape takes four characters: for \x1b the digits start two after the backslash,
        // "1b" gives byte 0x1B, and i moves on 3 here plus 1 in the loop header.
        out.push_back(static_cast<char>(std::stoi(escaped.substr(i + 2, 2), nullptr, 16)));
        i += 3;
      }
    }
  }
  return bytes;
}

// dorvane's end of the relay: its pty, opened and set up as a serial program would.
class DorvaneEnd {
 public:
  explicit DorvaneEnd(const std::string& path) {
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal; O_NONBLOCK makes a
    // full pty return EAGAIN, which write() below waits out.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd_, 0) << path;
    termios t{};
    if (fd_ >= 0 && tcgetattr(fd_, &t) == 0) {
      // Without raw mode the line discipline would echo input, hold it back until a line end and
      // translate codes such as carriage return.
      cfmakeraw(&t);
      tcsetattr(fd_, TCSANOW, &t);
    }
  }
  ~DorvaneEnd() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The pty may take only part of the bytes, so done counts what was accepted and the rest is
  // offered again. A full pty or an interrupted call leads to a 5 ms pause; any other error fails
  // the test.
  void write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        ADD_FAILURE() << "write failed";
        return;
      } else {
        poll(nullptr, 0, 5);
      }
    }
  }
  // Returns what arrived by the deadline, possibly fewer than count bytes, so callers compare the
  // result with the text they expect. Polling in 20 ms slices keeps the deadline checked while the
  // line is quiet.
  std::string read(std::size_t count, int timeoutMs) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buf[512];
      // Capped at what is still wanted, so that bytes beyond count stay in the pty for the next
      // call.
      const ssize_t n = ::read(fd_, buf, std::min(sizeof buf, count - got.size()));
      if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int fd_ = -1;
};

class RadioRelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/dorvane-relay.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    trace = dir + "/trace";
  }
  void TearDown() override {
    // Released from dorvane's end towards the radio, so each program goes before the device it
    // uses. The directory goes last, since the relay's trace is in it.
    tmux.reset();
    relay.reset();
    radio.reset();
    // dir is still empty if mkdtemp failed, and TearDown runs even then.
    if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
  }
  // Starts the relay to device; the path of its pty.
  std::string startRelay(const std::string& device) {
    relay = std::make_unique<Process>(
        std::vector<std::string>{DORVANE_RADIO_BIN, "--relay", device, "--log", trace});
    auto path = relay->readLine(kWait);
    EXPECT_TRUE(path.has_value()) << "the relay printed no device";
    // On a timeout the empty path lets the caller go on to fail at opening it; ASSERT cannot be
    // used in a function that returns a value.
    return path.value_or("");
  }
  // Waits until the trace holds want in the direction tag.
  bool traced(const std::string& tag, const std::string& want) {
    // Each try parses the whole trace afresh, so a malformed line fails the test even if want is
    // found. A tag not seen yet gives an empty string.
    return testing::waitUntil(
        [&] { return tracedBytes(readFile(trace))[tag].find(want) != std::string::npos; });
  }

  std::string dir;
  std::string trace;
  std::unique_ptr<Process> radio;
  std::unique_ptr<Process> relay;
  std::unique_ptr<TmuxSession> tmux;
};

TEST_F(RadioRelayTest, EveryCodePassesUnchangedBothWaysAndIsTraced) {
  PtyPair radioPort;
  DorvaneEnd dorvane(startRelay(radioPort.slavePath()));
  const std::string all = allCodes();
  dorvane.write(all);
  EXPECT_EQ(radioPort.readMaster(all.size(), kWait), all);
  radioPort.writeMaster(all + all);
  EXPECT_EQ(dorvane.read(2 * all.size(), kWait), all + all);
  // traced() only looks for the bytes somewhere in the stream; the comparisons after it show that
  // nothing was added before or after them.
  ASSERT_TRUE(traced("from-radio", all + all));
  const auto bytes = tracedBytes(readFile(trace));
  EXPECT_EQ(bytes.at("to-radio"), all);
  EXPECT_EQ(bytes.at("from-radio"), all + all);
  // Messages stand one to a line, in the order they came.
  dorvane.write("FA;IF;");
  radioPort.writeMaster("FA00014195000;");
  ASSERT_TRUE(traced("from-radio", "FA00014195000;"));
  const std::string text = readFile(trace);
  // The tag in front and the newline behind make this match only a line whose bytes are exactly
  // this one message, though both commands went out in one write.
  const auto fa = text.find(" to-radio FA;\n");
  const auto iff = text.find(" to-radio IF;\n");
  const auto reply = text.find(" from-radio FA00014195000;\n");
  ASSERT_NE(fa, std::string::npos) << text;
  ASSERT_NE(iff, std::string::npos) << text;
  ASSERT_NE(reply, std::string::npos) << text;
  EXPECT_LT(fa, iff);
  EXPECT_LT(iff, reply);
}

TEST_F(RadioRelayTest, DorvaneTracksThroughTheRelay) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  radio = std::make_unique<Process>(
      std::vector<std::string>{DORVANE_RADIO_BIN, "--vfoa", "14195000", "--vfob", "14200000"});
  auto radioDevice = radio->readLine(kWait);
  ASSERT_TRUE(radioDevice.has_value());
  const std::string device = startRelay(*radioDevice);
  tmux = std::make_unique<TmuxSession>(std::string(DORVANE_BIN) + "; exec sleep 600",
                                       std::vector<std::string>{"DORVANE_COM1=" + device});
  // Screen rows are counted from 1 here, while the capture is indexed from 0.
  auto rowIs = [&](int row, const std::string& text) {
    return tmux->waitFor([&](const TmuxSession::Capture& rows) { return rows[row - 1] == text; });
  };
  const std::string vfoB = std::string(25, ' ') + "VFO-B> 14.200.000 mHz";
  ASSERT_TRUE(rowIs(16, vfoB));
  tmux->sendKeys("Space");
  ASSERT_TRUE(rowIs(10, std::string(31, ' ') + "TRACK ON"));
  // VFO A goes from 14195000 to 14197500. Tracking keeps the 5000 Hz between the two, so VFO B
  // must go from 14200000 to 14202500.
  radio->writeLine("knob +2500");
  EXPECT_EQ(radio->readLine(kWait).value_or(""), "ok");
  EXPECT_TRUE(rowIs(16, std::string(25, ' ') + "VFO-B> 14.202.500 mHz"));
  EXPECT_TRUE(traced("to-radio", "AI0;"));
  // Frequencies travel as eleven digits with leading zeros: 14202500 becomes 00014202500.
  EXPECT_TRUE(traced("to-radio", "FB00014202500;"));
  EXPECT_TRUE(traced("from-radio", "FA00014197500;"));
}

TEST_F(RadioRelayTest, ARelayWithoutItsTraceOrItsDeviceDoesNotStart) {
  struct Row {
    std::vector<std::string> arguments;
    int status;
  };
  const std::vector<Row> rows = {
      {{"--relay", "/dev/null"}, 2},                                // no trace
      {{"--relay", "/nonexistent/ttyUSB9", "--log", "@trace"}, 1},  // no device
      {{"--relay", "/dev/null", "--log", "@trace"}, 1},             // no serial device
  };
  for (const Row& row : rows) {
    std::vector<std::string> argv = {DORVANE_RADIO_BIN};
    // "@trace" stands for the fixture's trace path, which differs from run to run.
    for (const auto& a : row.arguments) argv.push_back(a == "@trace" ? trace : a);
    SCOPED_TRACE(argv[2]);
    Process relayProcess(argv);
    const auto status = relayProcess.waitExit(kWait);
    ASSERT_TRUE(status.has_value());
    // Checked apart from the code, so that a relay killed by a signal is not taken for one that
    // refused to start.
    EXPECT_FALSE(status->signaled);
    EXPECT_EQ(status->code, row.status);
  }
}

TEST_F(RadioRelayTest, TheRelayEndsWhenTheRadiosDeviceGoesAway) {
  PtyPair radioPort;
  // The relay must not inherit the radio's end, or closing it here would not hang up its line.
  fcntl(radioPort.master(), F_SETFD, FD_CLOEXEC);
  DorvaneEnd dorvane(startRelay(radioPort.slavePath()));
  radioPort.writeMaster("FA00014195000;");
  // The message is 14 bytes: two letters, eleven digits and the semicolon. Receiving it proves the
  // relay was passing data before the line is dropped.
  EXPECT_EQ(dorvane.read(14, kWait), "FA00014195000;");
  radioPort.closeMaster();
  const auto status = relay->waitExit(kWait);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 1);
  // Read after the relay has exited: what it passed on before the hang-up must still be in the
  // trace.
  EXPECT_TRUE(traced("from-radio", "FA00014195000;"));
}

}  // namespace
}  // namespace dorvane
