// SPDX-License-Identifier: GPL-3.0-or-later
// Signals that end or stop dorvane: the serial device is left with the settings it was found
// with, also by a probe cut short; a stopped dorvane gives the terminal back for the stop and
// takes it over again when continued, or a moment later when the kernel did not stop it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/gtest/tmux_session.h"
#include "support/process.h"
#include "support/pty_pair.h"
#include "support/test_files.h"

namespace dorvane {
namespace {

using testing::Process;
using testing::readFile;
using testing::TempDir;
using testing::TmuxSession;
using testing::waitUntil;

// The settings of a terminal device that a program could change, read through an open of its
// own.
std::string settingsOf(const std::string& device) {
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  termios t{};
  const bool read = fd >= 0 && tcgetattr(fd, &t) == 0;
  if (fd >= 0) close(fd);
  if (!read) return "unreadable";
  std::ostringstream text;
  text << std::hex << t.c_iflag << " " << t.c_oflag << " " << t.c_cflag << " " << t.c_lflag << " "
       << cfgetispeed(&t) << " " << cfgetospeed(&t) << " " << +t.c_cc[VMIN] << " "
       << +t.c_cc[VTIME];
  return text.str();
}

// Gives the device a setting of its own (a read timeout) that dorvane has no reason to make.
void markSettings(const std::string& device) {
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  termios t{};
  ASSERT_TRUE(fd >= 0 && tcgetattr(fd, &t) == 0) << device;
  t.c_cc[VMIN] = 3;
  t.c_cc[VTIME] = 7;
  EXPECT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
  close(fd);
}

// Whether the process is stopped (state T in /proc).
bool stopped(pid_t pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'T';
}

class SignalEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    radio = std::make_unique<Process>(std::vector<std::string>{DORVANE_RADIO_BIN});
    device = radio->readLine(10000).value_or("");
    ASSERT_FALSE(device.empty()) << "the radio printed no device";
  }
  // dorvane on the radio in tmux, started once the test has read what it needs: the shell
  // writes its pid (dorvane's, once it execs) and waits for the file "go".
  void startDorvane() {
    std::remove(file("pid").c_str());  // left by the run before
    std::remove(file("go").c_str());
    tmux = std::make_unique<TmuxSession>("ulimit -c 0; echo $$ > " + file("pid") +
                                         "; while [ ! -e " + file("go") +
                                         " ]; do sleep 0.05; done; exec " DORVANE_BIN " " + device);
    ASSERT_TRUE(waitUntil([&] { return !readFile(file("pid")).empty(); }));
    pid = std::stoi(readFile(file("pid")));
  }
  void go() { std::ofstream(file("go")) << ""; }
  std::string file(const std::string& name) const { return dir.path() + "/" + name; }
  bool running() {
    return tmux->waitFor([](const TmuxSession::Capture& rows) {
      return rows[15] == testing::at(26, "VFO-B> 14.200.000 mHz");
    });
  }

  TempDir dir;
  std::unique_ptr<Process> radio;
  std::string device;
  std::unique_ptr<TmuxSession> tmux;
  pid_t pid = 0;
};

TEST_F(SignalEndToEndTest, TheStopSignalsPutTheSerialDevicesSettingsBack) {
  for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signalNumber));
    markSettings(device);
    const std::string before = settingsOf(device);
    startDorvane();
    go();
    ASSERT_TRUE(running()) << "dorvane did not come up";
    ASSERT_NE(settingsOf(device), before) << "dorvane did not set the device up";
    kill(pid, signalNumber);
    ASSERT_TRUE(waitUntil([&] { return tmux->paneDead(); }));
    EXPECT_EQ(settingsOf(device), before) << "the device was left as dorvane set it";
    tmux.reset();
  }
}

TEST_F(SignalEndToEndTest, AProbeCutShortPutsTheDevicesSettingsBack) {
  for (const int signalNumber : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signalNumber));
    testing::PtyPair pty;  // a device that never answers: the probe goes through every speed
    markSettings(pty.slavePath());
    const std::string before = settingsOf(pty.slavePath());
    Process probe({DORVANE_BIN, "--probe", pty.slavePath()});
    ASSERT_TRUE(waitUntil([&] { return settingsOf(pty.slavePath()) != before; }))
        << "the probe did not set the device up";
    kill(probe.pid(), signalNumber);
    ASSERT_TRUE(probe.waitExit(10000).has_value());
    EXPECT_EQ(settingsOf(pty.slavePath()), before) << "the device was left at a probe speed";
  }
}

// As from a shell with job control: dorvane in its own process group in the foreground, stopped
// from outside, then brought back with fg.
TEST_F(SignalEndToEndTest, AStoppedRunGivesTheTerminalBackAndTakesItAgainWhenContinued) {
  tmux = std::make_unique<TmuxSession>(
      "set -m; sh -c 'echo $$ > " + file("pid") + "; while [ ! -e " + file("go") +
      " ]; do sleep 0.05; done; exec " DORVANE_BIN " " + device + "'; while [ ! -e " +
      file("continue") + " ]; do sleep 0.05; done; fg; echo $? > " + file("status") +
      "; exec sleep 600");
  ASSERT_TRUE(waitUntil([&] { return !readFile(file("pid")).empty(); }));
  pid = std::stoi(readFile(file("pid")));
  const std::string terminal = tmux->tmux({"display", "-p", "-t", "main", "#{pane_tty}"});
  const std::string tty = terminal.substr(0, terminal.find('\n'));
  const std::string cooked = settingsOf(tty);
  go();
  ASSERT_TRUE(running()) << "dorvane did not come up";
  const std::string raw = settingsOf(tty);
  ASSERT_NE(raw, cooked);
  EXPECT_FALSE(tmux->cursor().visible);

  kill(pid, SIGTSTP);
  ASSERT_TRUE(waitUntil([&] { return stopped(pid); })) << "dorvane did not stop";
  EXPECT_EQ(settingsOf(tty), cooked) << "stopped with the terminal still taken over";
  EXPECT_TRUE(tmux->cursor().visible);

  tmux->tmux({"send-keys", "-R", "-t", "main"});  // meanwhile the screen shows something else
  std::ofstream(file("continue")) << "";
  EXPECT_TRUE(running()) << "the screen was not drawn again";
  EXPECT_TRUE(waitUntil([&] { return settingsOf(tty) == raw; })) << "the terminal is not raw";
  EXPECT_FALSE(tmux->cursor().visible);
  tmux->sendKeys("M-x");
  EXPECT_TRUE(waitUntil([&] { return readFile(file("status")) == "0\n"; }))
      << readFile(file("status"));
}

// Run straight by tmux, under no job-control shell, dorvane's process group is orphaned and the
// kernel does not stop it: it gives the terminal back for the stop, then takes it again, so that
// keys neither echo nor wait for Enter.
TEST_F(SignalEndToEndTest, AStopTheKernelDoesNotCarryOutGivesTheTerminalBackOnlyForAMoment) {
  startDorvane();
  const std::string terminal = tmux->tmux({"display", "-p", "-t", "main", "#{pane_tty}"});
  const std::string tty = terminal.substr(0, terminal.find('\n'));
  go();
  ASSERT_TRUE(running()) << "dorvane did not come up";
  const std::string raw = settingsOf(tty);
  // What dorvane writes from now on.
  const std::string output = file("output");
  tmux->tmux({"pipe-pane", "-t", "main", "cat >> " + output});

  kill(pid, SIGTSTP);
  // Given back (the cursor shown), then taken again (hidden by the whole screen drawn again).
  ASSERT_TRUE(waitUntil([&] {
    const std::string bytes = readFile(output);
    const std::size_t shown = bytes.find("\x1b[?25h");
    return shown != std::string::npos && bytes.find("\x1b[?25l", shown) != std::string::npos;
  })) << "the terminal was not taken again";
  EXPECT_FALSE(stopped(pid));
  EXPECT_EQ(settingsOf(tty), raw) << "the terminal is not raw";
  EXPECT_TRUE(running()) << "the screen was not drawn again";
  EXPECT_FALSE(tmux->cursor().visible);
  tmux->sendLiteral("abc");
  tmux->sendKeys("M-x");
  EXPECT_TRUE(waitUntil([&] { return tmux->paneDead(); })) << "Alt-X did not end dorvane";
}

}  // namespace
}  // namespace dorvane
