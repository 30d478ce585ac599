// SPDX-License-Identifier: GPL-3.0-or-later
// dorvane's command line as an operator uses it: --help, --version and usage errors open nothing
// and leave the terminal alone; DEVICE wins over DORVANE_COM1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/gtest/tmux_session.h"
#include "support/process.h"
#include "support/pty_pair.h"
#include "support/test_files.h"
#include "system/run_to_end.h"

namespace dorvane {
namespace {

using namespace std::chrono_literals;
using testing::at;
using testing::Finished;
using testing::Process;
using testing::PtyPair;
using testing::readFile;
using testing::runToEnd;
using testing::TempDir;
using testing::TmuxSession;

// dorvane with the arguments and DORVANE_COM1 set, run to its end.
Finished runDorvane(const std::vector<std::string>& arguments, const std::string& com1) {
  // The program's own path goes first, as argv[0]; the arguments under test follow in their order.
  std::vector<std::string> argv = {DORVANE_BIN};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runToEnd(argv, {"DORVANE_COM1=" + com1});
}

// Counts the opens of a device, through inotify.
class OpenWatch {
 public:
  // inotify reports only opens that happen after the watch is added, so an OpenWatch has to exist
  // before the program under test starts. Opens made earlier, such as those while the pty pair was
  // set up, do not count.
  explicit OpenWatch(const std::string& path) {
    // Non-blocking, so a read with nothing queued returns at once; close-on-exec, so the programs
    // the tests start do not inherit the descriptor.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd_, 0);
    EXPECT_GE(inotify_add_watch(fd_, path.c_str(), IN_OPEN), 0) << path;
  }
  ~OpenWatch() { close(fd_); }
  // Waits up to `timeout` for an open; whether one came.
  bool opened(std::chrono::milliseconds timeout = 0ms) {
    // With the default timeout of 0 this only asks what is queued now, which settles the matter
    // only once the program has ended or has visibly got past the point of opening. A timeout and
    // a failed poll both count as no open.
    pollfd watch{fd_, POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(timeout.count())) <= 0) return false;
    // Reading takes the events off the queue, so a later call answers for later opens. An event
    // for a watched file carries no name and takes 16 bytes, so 256 of them fit here.
    char events[4096];
    return read(fd_, events, sizeof events) > 0;
  }

 private:
  int fd_ = -1;
};

const std::string kSeeHelp = "; see 'dorvane --help'\n";

// The counterpart to the tests that expect no open: it shows that the watch does notice dorvane
// opening a pty, without which their EXPECT_FALSE would prove nothing.
TEST(CommandLineEndToEndTest, TheOpenWatchSeesDorvaneOpenItsDevice) {
  PtyPair pty;
  OpenWatch watch(pty.slavePath());
  // Standard input has to be a terminal here, because without one a run stops before it opens the
  // device.
  Process dorvane({DORVANE_BIN}, {{"DORVANE_COM1", pty.slavePath()}}, testing::ErrorOutput::shared,
                  testing::Input::terminal);
  // The program is still running, so the check waits for the open instead of asking once.
  EXPECT_TRUE(watch.opened(10s));
}

struct Answer {
  std::vector<std::string> arguments;
  int status;
  std::string out;  // the start of standard output
  std::string err;  // all of standard error
};

TEST(CommandLineEndToEndTest, HelpVersionAndUsageErrorsAnswerAndOpenNothing) {
  // Status 0 goes with text on standard output and none on standard error; status 2 is the
  // reverse. "-h" with a DEVICE still gives only the help, and 4801 stands for a number that is
  // well formed but not in the list of speeds.
  const std::vector<Answer> cases = {
      {{"--help"}, 0, "Usage: dorvane [OPTIONS] [DEVICE]\n", ""},
      {{"-h", "/dev/ttyUSB0"}, 0, "Usage: dorvane [OPTIONS] [DEVICE]\n", ""},
      {{"--version"}, 0, "dorvane " DORVANE_PROJECT_VERSION "\n", ""},
      {{"-V"}, 0, "dorvane " DORVANE_PROJECT_VERSION "\n", ""},
      {{"--frobnicate"}, 2, "", "dorvane: unknown option '--frobnicate'" + kSeeHelp},
      {{"-q"}, 2, "", "dorvane: unknown option '-q'" + kSeeHelp},
      {{"--speed"}, 2, "", "dorvane: option '--speed' needs a value (BAUD)" + kSeeHelp},
      {{"-s", "4801"},
       2,
       "",
       "dorvane: '4801' is not a speed -s takes (1200, 2400, 4800, 9600, 19200, 38400, 57600 or "
       "115200)" +
           kSeeHelp},
      {{"/dev/ttyUSB0", "/dev/ttyUSB1"},
       2,
       "",
       "dorvane: more than one DEVICE ('/dev/ttyUSB0' and '/dev/ttyUSB1')" + kSeeHelp},
  };
  PtyPair pty;
  for (const Answer& c : cases) {
    // A new watch for each case, so that an open is counted against the case that made it.
    OpenWatch watch(pty.slavePath());
    const Finished finished = runDorvane(c.arguments, pty.slavePath());
    EXPECT_EQ(finished.status, c.status) << c.arguments[0];
    // Only the start is compared, since the help goes on after its first line. Output shorter than
    // expected still fails, as substr then returns less than c.out.
    EXPECT_EQ(finished.out.substr(0, c.out.size()), c.out) << c.arguments[0];
    // An empty start matches any output, so silence needs its own check.
    if (c.out.empty()) {
      EXPECT_EQ(finished.out, "") << c.arguments[0];
    }
    EXPECT_EQ(finished.err, c.err) << c.arguments[0];
    EXPECT_FALSE(watch.opened()) << c.arguments[0] << " opened the device";
  }
}

TEST(CommandLineEndToEndTest, WithoutATerminalARunStopsAtOnceAfterTheCommandLineAndSettings) {
  PtyPair pty;
  TempDir home;
  // The stream that writes the settings file creates the file but not its directory.
  ASSERT_EQ(mkdir((home.path() + "/dorvane").c_str(), 0700), 0);
  const std::string settings = home.path() + "/dorvane/dorvane.conf";
  const std::vector<std::string> env = {"DORVANE_COM1=" + pty.slavePath(),
                                        "XDG_CONFIG_HOME=" + home.path()};
  const std::string noTerminal = "dorvane: standard input is not a terminal\n";
  struct Case {
    const char* name;
    std::string settingsFile;
    std::vector<std::string> arguments;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"a run", "", {}, 2, noTerminal},
      {"a run with the settings file's device",
       "device = " + pty.slavePath() + "\n",
       {},
       2,
       noTerminal},
      {"a usage error first", "", {"--bogus"}, 2, "dorvane: unknown option '--bogus'" + kSeeHelp},
      {"the settings file's error first",
       "speed = 9601\n",
       {},
       2,
       "dorvane: " + settings +
           ":1: '9601' is not a speed --speed takes (1200, 2400, 4800, 9600, 19200, 38400, 57600 "
           "or 115200)" +
           kSeeHelp},
      {"--help needs none", "", {"--help"}, 0, ""},
      {"--version needs none", "", {"--version"}, 0, ""},
      {"--probe needs none", "", {"--probe", "/dev/null"}, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The temporary stream truncates the file and closes it at the end of the statement, so each
    // run finds just its own case's text. An empty text leaves an empty file, not a missing one.
    std::ofstream(settings) << c.settingsFile;
    OpenWatch watch(pty.slavePath());
    std::vector<std::string> argv = {DORVANE_BIN};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const Finished run = runToEnd(argv, env, 10s, testing::Input::pipe);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    // --help and --version do write to standard output, so only the runs without arguments are
    // held to silence there.
    if (c.arguments.empty()) {
      EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(watch.opened()) << "the device was opened";
  }
  // Keys on a pipe are no terminal either.
  std::remove(settings.c_str());
  OpenWatch watch(pty.slavePath());
  Process piped({DORVANE_BIN},
                {{"DORVANE_COM1", pty.slavePath()}, {"XDG_CONFIG_HOME", home.path()}},
                testing::ErrorOutput::discarded);
  // The exit comes before the look at the watch, which does not wait: once the program has ended,
  // no open can follow.
  const std::optional<testing::ExitStatus> status = piped.waitExit(10000);
  ASSERT_TRUE(status.has_value()) << "a run with keys on a pipe did not stop";
  EXPECT_EQ(status->code, 2);
  EXPECT_FALSE(watch.opened()) << "the device was opened";
}

TEST(CommandLineEndToEndTest, HelpUsageErrorsAndVersionLeaveTheTerminalAlone) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  // The screen rows are known in advance: "before", the usage error, "status 2", the version,
  // "status 0". The help goes to /dev/null to keep them so, and the final sleep keeps the pane
  // open for reading.
  const std::string command = "echo before; stty -g > " + dir.path() +
                              "/before; " DORVANE_BIN " --bogus; echo status $?; " DORVANE_BIN
                              " -V; " DORVANE_BIN
                              " --help > /dev/null; echo status $?; stty -g > " +
                              dir.path() + "/after; exec sleep 600";
  TmuxSession tmux(command, {"DORVANE_COM1=/dev/null"});
  ASSERT_TRUE(tmux.waitFor([](const TmuxSession::Capture& rows) { return rows[4] == "status 0"; }))
      << "the commands did not all run";
  const TmuxSession::Capture rows = tmux.capture();
  EXPECT_EQ(rows[0], "before");
  EXPECT_EQ(rows[1], "dorvane: unknown option '--bogus'; see 'dorvane --help'");
  EXPECT_EQ(rows[2], "status 2");
  EXPECT_EQ(rows[3], "dorvane " DORVANE_PROJECT_VERSION);
  EXPECT_TRUE(tmux.cursor().visible);
  // readFile gives "" for a file it cannot read, so two missing files would compare equal below.
  ASSERT_FALSE(readFile(dir.path() + "/before").empty());
  EXPECT_EQ(readFile(dir.path() + "/after"), readFile(dir.path() + "/before"));
}

TEST(CommandLineEndToEndTest, DeviceOnTheCommandLineWinsOverDorvaneCom1) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  Process radio({DORVANE_RADIO_BIN, "--vfoa", "14195000", "--vfob", "14200000"});
  const std::optional<std::string> device = radio.readLine(10000);
  ASSERT_TRUE(device.has_value()) << "the radio printed no device";
  // A pty with no radio behind it: had dorvane chosen DORVANE_COM1, no VFO B would appear and the
  // watch would see the open.
  PtyPair decoy;
  OpenWatch decoyWatch(decoy.slavePath());
  TmuxSession tmux(DORVANE_BIN " " + *device + "; exec sleep 600",
                   {"DORVANE_COM1=" + decoy.slavePath()});
  EXPECT_TRUE(tmux.waitFor([](const TmuxSession::Capture& rows) {
    // Captured rows count from 0 and columns from 1, so this is screen row 16 with 25 blanks
    // before the text; 14200000 Hz is shown as 14.200.000.
    return rows[15] == at(26, "VFO-B> 14.200.000 mHz");
  })) << "no VFO B from the radio named on the command line";
  EXPECT_FALSE(decoyWatch.opened()) << "DORVANE_COM1's device was opened";
}

// A radio that hears only a line kept at its speed.
struct StrictRadio {
  explicit StrictRadio(const std::string& baud)
      : process({DORVANE_RADIO_BIN, "--baud", baud, "--strict-speed", "--vfob", "14200000"}) {
    // The radio's first line is its device. It has to be read before any command is sent, or
    // state() would return it as its answer. When no line comes the device stays "", which the
    // tests check before going on.
    device = process.readLine(10000).value_or("");
  }
  std::string state() {
    process.writeLine("state");
    return process.readLine(10000).value_or("");
  }
  Process process;
  std::string device;
};

TEST(CommandLineEndToEndTest, SpeedRunsTheLineAtTheRadiosSpeed) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  // Because the radio hears nothing at another speed, its VFO B on the screen shows that the line
  // really runs at 38400.
  StrictRadio radio("38400");
  ASSERT_FALSE(radio.device.empty()) << "the radio printed no device";
  TmuxSession tmux(DORVANE_BIN " --speed 38400 " + radio.device + "; exec sleep 600");
  EXPECT_TRUE(tmux.waitFor([](const TmuxSession::Capture& rows) {
    return rows[15] == at(26, "VFO-B> 14.200.000 mHz");
  })) << "no VFO B from a radio at 38400 bit/s";
}

TEST(CommandLineEndToEndTest, WithoutSpeedARadioAt38400HearsNothing) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  StrictRadio radio("38400");
  ASSERT_FALSE(radio.device.empty()) << "the radio printed no device";
  TmuxSession tmux(DORVANE_BIN " " + radio.device + "; exec sleep 600");
  // The help line appears without any reply from the radio, so it can tell that dorvane is up even
  // though VFO B is expected to stay away.
  ASSERT_TRUE(tmux.waitFor([](const TmuxSession::Capture& rows) {
    return rows[22].rfind("Alt-X> eXit", 0) == 0;
  })) << "dorvane did not start";
  // Leaves time for queries to go out at the wrong speed; checked at once, a count of 0 could just
  // mean that none had been sent yet.
  std::this_thread::sleep_for(1s);
  EXPECT_NE(radio.state().find("received=0"), std::string::npos) << radio.state();
  EXPECT_EQ(tmux.capture()[15], "") << "VFO B came through at the wrong speed";
}

}  // namespace
}  // namespace dorvane
