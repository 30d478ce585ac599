// SPDX-License-Identifier: GPL-3.0-or-later
// Faults an operator meets, with the real dorvane in a real terminal (tmux): the USB adapter
// pulled mid-run, the radio going silent and coming back, noise on the line, SIGTERM and
// SIGHUP, a second dorvane on a port that is already in use; and what the operator's side can
// do to it: its output piped into a program that stops reading, a flood of keys, a terminal
// that nobody reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "support/gtest/tmux_session.h"
#include "support/process.h"
#include "support/pty_pair.h"
#include "support/test_files.h"

namespace dorvane {
namespace {

using namespace std::chrono_literals;
using testing::at;
using testing::Process;
using testing::PtyPair;
using testing::readFile;
using testing::TmuxSession;

const std::string kErrorLine = "ERROR - Check COM port, IF-232, and Radio!";
const std::string kHelpLine =
    "Alt-X> eXit    Space Bar> B Tracks A    O's show communication activity";

// The pty's master end stays with the test alone: the tmux server started from the test would
// otherwise inherit it and keep the cable plugged in after closeMaster().
PtyPair& keptFromChildren(PtyPair& pair) {
  fcntl(pair.master(), F_SETFD, FD_CLOEXEC);
  return pair;
}

// One dorvane in a tmux pane. The shell records the terminal settings before and after, the
// process id and the exit status, then sleeps so the pane keeps what dorvane left on it. `run`
// is how the pane's shell runs dorvane; its status is the one recorded.
class Pane {
 public:
  Pane(const std::string& dir, const std::string& name, const std::string& port,
       const std::string& run = "exec " DORVANE_BIN)
      : dir_(dir + "/" + name) {
    const std::string command = "stty -g > " + dir_ + ".before; sh -c 'echo $$ > " + dir_ +
                                ".pid; " + run + "'; status=$?; stty -g > " + dir_ +
                                ".after; echo $status > " + dir_ + ".status; exec sleep 600";
    tmux = std::make_unique<TmuxSession>(command, std::vector<std::string>{"DORVANE_COM1=" + port});
  }

  bool rowIs(int row, const std::string& text) { return tmux->rowIs(row, text); }
  pid_t pid() {
    testing::waitUntil([&] { return !readFile(dir_ + ".pid").empty(); });
    return static_cast<pid_t>(std::stol("0" + readFile(dir_ + ".pid")));
  }
  bool ended() { return !readFile(dir_ + ".status").empty(); }
  // The exit status as the shell saw it (128 + n for signal n); -1 if it did not end.
  int waitStatus() {
    if (!testing::waitUntil([&] { return ended(); })) return -1;
    return std::stoi(readFile(dir_ + ".status"));
  }
  bool terminalRestored() {
    const std::string before = readFile(dir_ + ".before");
    return !before.empty() && readFile(dir_ + ".after") == before && tmux->cursor().visible;
  }
  std::string dump() const { return tmux->screenDump(); }

  std::unique_ptr<TmuxSession> tmux;

 private:
  std::string dir_;
};

class FaultEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    char pattern[] = "/tmp/dorvane-fault.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    keptFromChildren(line);
  }
  void TearDown() override {
    panes.clear();
    radio.reset();
    if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
  }
  Pane& startDorvane(const std::string& port, const std::string& run = "exec " DORVANE_BIN) {
    panes.push_back(std::make_unique<Pane>(dir, "pane" + std::to_string(panes.size()), port, run));
    return *panes.back();
  }
  // dorvane-radio with the given options; returns its serial device.
  std::string startRadio(std::vector<std::string> options = {}) {
    options.insert(options.begin(), DORVANE_RADIO_BIN);
    radio = std::make_unique<Process>(options);
    return radio->readLine(10000).value_or("");
  }
  // Plays the radio on a pty: takes the start-up and answers the first three queries.
  void answerStartUp() {
    ASSERT_EQ(line.readMaster(13, 10000), "AI0;IF;FA;FB;");
    line.writeMaster("IF00014195000     +00000000000000000000;FA00014195000;FB00014200000;");
    ASSERT_EQ(line.readMaster(9, 10000), "IF;FA;FB;");
  }

  std::string dir;
  PtyPair line;
  std::unique_ptr<Process> radio;
  std::vector<std::unique_ptr<Pane>> panes;
};

// Alt-X acts at once, whatever the radio does: waits up to 10 s for the pane's dorvane to end,
// sending it nothing.
void endAfterAltX(Pane& pane, PtyPair& /*cable*/) {
  for (int i = 0; i < 100 && !pane.ended(); ++i) std::this_thread::sleep_for(100ms);
}

TEST_F(FaultEndToEndTest, PulledAdapterGivesTheErrorLineStatusOneAndTheTerminalBack) {
  Pane& pane = startDorvane(line.slavePath());
  answerStartUp();
  ASSERT_TRUE(pane.rowIs(16, at(26, "VFO-B> 14.200.000 mHz"))) << pane.dump();
  line.closeMaster();  // reads fail and the device hangs up, as when the adapter is pulled
  EXPECT_EQ(pane.waitStatus(), 1) << pane.dump();
  EXPECT_TRUE(pane.rowIs(1, kErrorLine)) << pane.dump();
  EXPECT_TRUE(pane.rowIs(2, "dorvane: " + line.slavePath() + ": the device went away"))
      << pane.dump();
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(pane.tmux->capture()[row - 1], "") << row;
  EXPECT_TRUE(pane.terminalRestored());
}

TEST_F(FaultEndToEndTest, RadioSilentThenBackPicksUpWhatItSendsAndAltXStillEnds) {
  radio = std::make_unique<Process>(std::vector<std::string>{DORVANE_RADIO_BIN, "--no-pacing"});
  const auto device = radio->readLine(10000);
  ASSERT_TRUE(device.has_value());
  auto control = [&](const std::string& command) {
    radio->writeLine(command);
    return radio->readLine(10000).value_or("no answer");
  };
  Pane& pane = startDorvane(*device);
  ASSERT_TRUE(pane.rowIs(16, at(26, "VFO-B> 14.200.000 mHz"))) << pane.dump();
  auto received = [&] {
    std::smatch match;
    const std::string state = control("state");
    return std::regex_search(state, match, std::regex("received=(\\d+)")) ? match[1].str() : state;
  };
  ASSERT_EQ(control("silent"), "ok");
  // Silent: the queries in flight go unanswered, and dorvane asks again each second.
  const std::string before = received();
  std::this_thread::sleep_for(2500ms);
  EXPECT_GT(std::stoi(received()), std::stoi(before)) << "dorvane stopped asking";
  EXPECT_TRUE(std::regex_match(pane.tmux->capture()[2], std::regex(" {33}[oO] [oO] [oO]")));
  pane.tmux->sendKeys("Space");  // acts at once, the radio silent or not
  EXPECT_TRUE(pane.rowIs(10, at(32, "TRACK ON"))) << pane.dump();
  EXPECT_FALSE(pane.ended());

  // Back: the queries asked again are answered, and the screen follows the radio by itself.
  ASSERT_EQ(control("vfoa 14210000"), "ok");
  ASSERT_EQ(control("talk"), "ok");
  EXPECT_TRUE(pane.rowIs(14, at(26, "VFO-A> 14.210.000 mHz"))) << pane.dump();
  EXPECT_TRUE(pane.rowIs(16, at(26, "VFO-B> 14.215.000 mHz"))) << pane.dump();
  pane.tmux->sendKeys("M-x");
  EXPECT_EQ(pane.waitStatus(), 0) << pane.dump();
  EXPECT_TRUE(pane.terminalRestored());
}

TEST_F(FaultEndToEndTest, NoiseOnTheLineLeavesItRunningOrInTheErrorTrap) {
  Pane& pane = startDorvane(line.slavePath());
  answerStartUp();
  ASSERT_TRUE(pane.rowIs(23, kHelpLine)) << pane.dump();
  // Ten seconds of random bytes, control codes and marks included, at about line speed
  // (440 characters a second), in bursts.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  const auto until = std::chrono::steady_clock::now() + 10s;
  std::size_t sent = 0;
  while (std::chrono::steady_clock::now() < until && !pane.ended()) {
    std::string burst;
    for (int i = 0; i < 44; ++i) burst += static_cast<char>(byte(random));
    line.writeMaster(burst);
    sent += burst.size();
    (void)line.readMaster(4096, 100);  // whatever dorvane sends meanwhile
  }
  ASSERT_GT(sent, 4000u);
  if (!pane.ended()) {
    // Still running: it still answers the keyboard, which is looked at between characters.
    pane.tmux->sendKeys("M-x");
    endAfterAltX(pane, line);
    EXPECT_EQ(pane.waitStatus(), 0) << pane.dump();
  } else {
    EXPECT_EQ(pane.waitStatus(), 1) << pane.dump();
    EXPECT_TRUE(pane.rowIs(1, kErrorLine)) << pane.dump();
  }
  EXPECT_TRUE(pane.terminalRestored());
}

TEST_F(FaultEndToEndTest, SigtermAndSighupRestoreTheTerminalAndFreeThePort) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGHUP");
    PtyPair cable;
    keptFromChildren(cable);
    Pane& pane = startDorvane(cable.slavePath());
    ASSERT_EQ(cable.readMaster(13, 10000), "AI0;IF;FA;FB;");
    cable.writeMaster("FA00014195000;");
    ASSERT_TRUE(pane.rowIs(14, at(26, "VFO-A> 14.195.000 mHz"))) << pane.dump();
    ASSERT_EQ(cable.readMaster(3, 10000), "FA;");
    ASSERT_EQ(kill(pane.pid(), signal), 0);
    EXPECT_EQ(pane.waitStatus(), 128 + signal) << pane.dump();
    EXPECT_TRUE(pane.terminalRestored());
    // The line is closed: a new dorvane gets the port and starts up on it.
    Pane& next = startDorvane(cable.slavePath());
    EXPECT_EQ(cable.readMasterUntil("FB;", 10000), "AI0;IF;FA;FB;") << next.dump();
    next.tmux->sendKeys("M-x");
    endAfterAltX(next, cable);
    EXPECT_EQ(next.waitStatus(), 0) << next.dump();
  }
}

TEST_F(FaultEndToEndTest, SecondDorvaneOnTheSamePortShowsTheErrorLineAndTheFirstRunsOn) {
  Pane& first = startDorvane(line.slavePath());
  answerStartUp();
  ASSERT_TRUE(first.rowIs(16, at(26, "VFO-B> 14.200.000 mHz"))) << first.dump();

  Pane& second = startDorvane(line.slavePath());
  EXPECT_EQ(second.waitStatus(), 1) << second.dump();
  EXPECT_TRUE(second.rowIs(1, kErrorLine)) << second.dump();
  EXPECT_TRUE(second.terminalRestored());

  // The first one never saw the second: its line carries on as before.
  EXPECT_EQ(line.readMaster(1, 300), "") << "the second dorvane wrote to the line";
  line.writeMaster("FA00014196000;");
  EXPECT_EQ(line.readMaster(3, 10000), "FA;");
  EXPECT_TRUE(first.rowIs(14, at(26, "VFO-A> 14.196.000 mHz"))) << first.dump();
  EXPECT_FALSE(first.ended());
  first.tmux->sendKeys("M-x");
  endAfterAltX(first, line);
  EXPECT_EQ(first.waitStatus(), 0) << first.dump();
  EXPECT_TRUE(first.terminalRestored());
}

// How the error trap ends the program.
constexpr int kFailureStatus = 1;

// A number from a line of /proc/PID/FILE ("VmHWM:", "rchar:"); -1 when it cannot be read.
long procFigure(pid_t pid, const std::string& file, const std::string& name) {
  std::istringstream lines(readFile("/proc/" + std::to_string(pid) + "/" + file));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(name, 0) == 0) return std::stol(line.substr(name.size()));
  }
  return -1;
}

TEST_F(FaultEndToEndTest, OutputIntoAClosedPipeEndsLikeAFailureAndGivesTheTerminalBack) {
  const std::string device = startRadio();
  ASSERT_FALSE(device.empty());
  // The pipe's reader stops after 10 bytes, while dorvane goes on drawing the radio's replies.
  Pane& pane = startDorvane(device, "{ " DORVANE_BIN "; echo $? > " + dir +
                                        "/piped.status; } | head -c 10 > /dev/null; exit "
                                        "$(cat " +
                                        dir + "/piped.status)");
  EXPECT_EQ(pane.waitStatus(), kFailureStatus) << pane.dump();
  EXPECT_TRUE(pane.terminalRestored()) << readFile(dir + "/pane0.after");
}

TEST_F(FaultEndToEndTest, AKeyFloodKeepsMemoryFlatAndAltXActsWhenItStops) {
  const std::string device = startRadio();
  ASSERT_FALSE(device.empty());
  // AddressSanitizer holds freed memory back from reuse (its quarantine, up to 256 MiB), so the
  // peak would grow with the keys however flat dorvane is: this run holds none back.
  Pane& pane = startDorvane(device,
                            "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}"
                            "quarantine_size_mb=0\" exec " DORVANE_BIN);
  ASSERT_TRUE(pane.rowIs(16, at(26, "VFO-B> 14.200.000 mHz"))) << pane.dump();
  const pid_t pid = pane.pid();
  const long peakBefore = procFigure(pid, "status", "VmHWM:");
  ASSERT_GT(peakBefore, 0);

  // Three seconds of keys that the tracker ignores (letters: the digits, '-', '<' and '>' set
  // the offset), pasted as fast as the terminal takes them: the next paste goes in once
  // dorvane has read the last one.
  std::string keys;
  while (keys.size() < 256 * 1024) keys += "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::string keysFile = dir + "/keys";
  std::ofstream(keysFile, std::ios::binary) << keys;
  pane.tmux->tmux({"load-buffer", keysFile});
  std::size_t pasted = 0;
  const auto until = std::chrono::steady_clock::now() + 3s;
  while (std::chrono::steady_clock::now() < until) {
    const long readBefore = procFigure(pid, "io", "rchar:");
    pane.tmux->tmux({"paste-buffer", "-t", "main"});
    pasted += keys.size();
    ASSERT_TRUE(testing::waitUntil([&] {
      return procFigure(pid, "io", "rchar:") >= readBefore + static_cast<long>(keys.size());
    })) << "dorvane stopped reading its keys";
  }
  EXPECT_GT(pasted, 4 * keys.size()) << "the terminal took few keys";
  // The flood has stopped once no more is read than the radio's replies (at most 90
  // characters in 200 ms).
  long readSoFar = procFigure(pid, "io", "rchar:");
  ASSERT_TRUE(testing::waitUntil([&] {
    std::this_thread::sleep_for(200ms);
    const long readNow = procFigure(pid, "io", "rchar:");
    return readNow - std::exchange(readSoFar, readNow) < 4096;
  }));
  // Flat: nothing grows with the keys (a store that grew took hundreds of MiB here); what
  // a sanitizer keeps for itself meanwhile stays far below the bound.
  const long peakAfter = procFigure(pid, "status", "VmHWM:");
  EXPECT_LT(peakAfter - peakBefore, 4096)
      << "VmHWM " << peakBefore << " kB, then " << peakAfter << " kB after " << pasted << " keys";

  // At most a store full of keys waits ahead of Alt-X, taken in well under a second at 4800
  // bit/s.
  pane.tmux->sendKeys("M-x");
  EXPECT_TRUE(testing::waitUntil([&] { return pane.ended(); }, 2s)) << "Alt-X waited";
  EXPECT_EQ(pane.waitStatus(), 0) << pane.dump();
  EXPECT_TRUE(pane.terminalRestored());
}

// dorvane on a terminal of the test's own that nobody reads, as behind a dead ssh link or a
// paused terminal: its controlling terminal, in the settings a new terminal has.
class StalledTerminal {
 public:
  explicit StalledTerminal(const std::string& device) {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "no pty";
      return;
    }
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    tcgetattr(slave_, &found_);
    const std::string com1 = "DORVANE_COM1=" + device;
    char* const argv[] = {const_cast<char*>(DORVANE_BIN), nullptr};
    char* const envp[] = {const_cast<char*>(com1.c_str()), nullptr};
    pid_ = fork();
    if (pid_ == 0) {
      // Child: only async-signal-safe calls from here to exec.
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      for (int fd = 0; fd <= 2; ++fd) dup2(slave_, fd);
      execve(argv[0], argv, envp);
      _exit(127);
    }
  }
  ~StalledTerminal() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  pid_t pid() const { return pid_; }
  // Whether dorvane's main thread, which draws the screen, is in a write that waits.
  bool inWrite() const {
    std::istringstream call(readFile("/proc/" + std::to_string(pid_) + "/syscall"));
    long number = -1;
    return call >> number && number == SYS_write;
  }
  // How dorvane ended, if it did within the time given.
  std::optional<int> waitStatus(std::chrono::milliseconds timeout) {
    testing::waitUntil(
        [&] {
          int status = 0;
          if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
          return status_.has_value();
        },
        timeout);
    return status_;
  }
  bool settingsAsFound() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now.c_iflag == found_.c_iflag && now.c_oflag == found_.c_oflag &&
           now.c_cflag == found_.c_cflag && now.c_lflag == found_.c_lflag &&
           std::equal(std::begin(now.c_cc), std::end(now.c_cc), std::begin(found_.c_cc));
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  termios found_{};
  pid_t pid_ = -1;
  std::optional<int> status_;
};

TEST_F(FaultEndToEndTest, StopSignalsEndItWhileTheTerminalIsNotRead) {
  const std::string device = startRadio({"--no-pacing"});
  ASSERT_FALSE(device.empty());
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    StalledTerminal terminal(device);
    // The radio's replies keep dorvane drawing until the terminal takes no more: then its
    // thread waits in a write.
    ASSERT_TRUE(testing::waitUntil([&] {
      if (!terminal.inWrite()) return false;
      std::this_thread::sleep_for(300ms);
      return terminal.inWrite();
    }));
    ASSERT_FALSE(terminal.waitStatus(0ms).has_value()) << "dorvane ended by itself";
    ASSERT_EQ(kill(terminal.pid(), signal), 0);
    const std::optional<int> status = terminal.waitStatus(5s);
    ASSERT_TRUE(status.has_value()) << "the signal did not end it";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal) << *status;
    EXPECT_TRUE(terminal.settingsAsFound());
  }
}

// Device names that name no radio: an empty one is a usage error (exit 2, terminal untouched);
// the program's own terminal and a pty master are not present (the error trap, exit 1), with
// the reason on stderr, and nothing goes to them.
TEST_F(FaultEndToEndTest, OddDeviceNamesEndWithTheirReason) {
  const std::string ownTerminal =
      "is dorvane's own terminal, not the radio's serial port (dorvane --probe lists the serial "
      "ports)";
  const struct {
    const char* name;
    std::string run;  // how the pane's shell starts dorvane, standard error to ERR
    int status;
    std::string reason;  // what stderr ends with
  } cases[] = {
      {"empty DORVANE_COM1", "DORVANE_COM1= exec " DORVANE_BIN " 2> ERR", 2,
       "dorvane: DORVANE_COM1 is set but empty; see 'dorvane --help'\n"},
      {"empty DEVICE", "exec " DORVANE_BIN " \"\" 2> ERR", 2,
       "dorvane: DEVICE is empty; see 'dorvane --help'\n"},
      {"/dev/tty", "DORVANE_COM1=/dev/tty exec " DORVANE_BIN " 2> ERR", kFailureStatus,
       "dorvane: /dev/tty: " + ownTerminal + "\n"},
      {"the terminal by its name", "exec " DORVANE_BIN " $(tty) 2> ERR", kFailureStatus,
       ": " + ownTerminal + "\n"},
      {"/dev/ptmx", "exec " DORVANE_BIN " /dev/ptmx 2> ERR", kFailureStatus,
       "dorvane: /dev/ptmx: is the master side of a pseudo-terminal, not a serial port (a radio "
       "on a pty is on its other side, /dev/pts/N)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string err = dir + "/err" + std::to_string(panes.size());
    std::string run = c.run;
    run.replace(run.rfind("ERR"), 3, err);  // the last: the binary's path may hold "ERR" too
    Pane& pane = startDorvane(line.slavePath(), run);
    EXPECT_EQ(pane.waitStatus(), c.status) << pane.dump();
    const std::string said = readFile(err);
    EXPECT_TRUE(said.size() >= c.reason.size() &&
                said.compare(said.size() - c.reason.size(), c.reason.size(), c.reason) == 0)
        << said;
    EXPECT_TRUE(pane.terminalRestored());
    const TmuxSession::Capture shown = pane.tmux->capture();
    EXPECT_EQ(shown[0], c.status == 2 ? "" : kErrorLine) << pane.dump();
    for (int row = 2; row <= 25; ++row) EXPECT_EQ(shown[row - 1], "") << row << pane.dump();
  }
  EXPECT_EQ(line.readMaster(1, 200), "") << "the line was opened";
}

}  // namespace
}  // namespace dorvane
