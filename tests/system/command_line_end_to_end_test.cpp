// dorvane's command line as an operator uses it: --help, --version and usage errors open nothing
// and leave the terminal alone; DEVICE wins over DORVANE_COM1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/gtest/tmux_session.h"
#include "support/process.h"
#include "support/pty_pair.h"
#include "support/test_files.h"

extern char** environ;

namespace dorvane {
namespace {

using namespace std::chrono_literals;
using testing::at;
using testing::Process;
using testing::PtyPair;
using testing::readFile;
using testing::TempDir;
using testing::TmuxSession;

struct Finished {
  int status = -1;  // exit status, -1 when it had to be killed or died of a signal
  std::string out;
  std::string err;
};

// Runs dorvane with the arguments and DORVANE_COM1 set, stdin from /dev/null and its output into
// files, and waits up to `timeout` for it to end.
Finished runDorvane(const std::vector<std::string>& arguments, const std::string& com1,
                    std::chrono::milliseconds timeout = 10s) {
  TempDir dir;
  const std::string out = dir.path() + "/out";
  const std::string err = dir.path() + "/err";
  std::vector<std::string> argv = {DORVANE_BIN};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env = {"DORVANE_COM1=" + com1};
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).rfind("DORVANE_", 0) != 0) env.push_back(*e);
  }
  std::vector<char*> argp, envp;
  for (auto& a : argv) argp.push_back(a.data());
  argp.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0), dup2(o, 1), dup2(e, 2);
    execve(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  Finished finished;
  int raw = 0;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (waitpid(pid, &raw, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &raw, 0);
      ADD_FAILURE() << "dorvane did not end";
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  if (WIFEXITED(raw)) finished.status = WEXITSTATUS(raw);
  finished.out = readFile(out);
  finished.err = readFile(err);
  return finished;
}

// Counts the opens of a device, through inotify.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd_, 0);
    EXPECT_GE(inotify_add_watch(fd_, path.c_str(), IN_OPEN), 0) << path;
  }
  ~OpenWatch() { close(fd_); }
  // Waits up to `timeout` for an open; whether one came.
  bool opened(std::chrono::milliseconds timeout = 0ms) {
    pollfd watch{fd_, POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(timeout.count())) <= 0) return false;
    char events[4096];
    return read(fd_, events, sizeof events) > 0;
  }

 private:
  int fd_ = -1;
};

const std::string kSeeHelp = "; see 'dorvane --help'\n";

TEST(CommandLineEndToEndTest, TheOpenWatchSeesDorvaneOpenItsDevice) {
  PtyPair pty;
  OpenWatch watch(pty.slavePath());
  Process dorvane({DORVANE_BIN}, {{"DORVANE_COM1", pty.slavePath()}});
  EXPECT_TRUE(watch.opened(10s));
}

struct Answer {
  std::vector<std::string> arguments;
  int status;
  std::string out;  // the start of standard output
  std::string err;  // all of standard error
};

TEST(CommandLineEndToEndTest, HelpVersionAndUsageErrorsAnswerAndOpenNothing) {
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
    OpenWatch watch(pty.slavePath());
    const Finished finished = runDorvane(c.arguments, pty.slavePath());
    EXPECT_EQ(finished.status, c.status) << c.arguments[0];
    EXPECT_EQ(finished.out.substr(0, c.out.size()), c.out) << c.arguments[0];
    if (c.out.empty()) {
      EXPECT_EQ(finished.out, "") << c.arguments[0];
    }
    EXPECT_EQ(finished.err, c.err) << c.arguments[0];
    EXPECT_FALSE(watch.opened()) << c.arguments[0] << " opened the device";
  }
}

TEST(CommandLineEndToEndTest, HelpUsageErrorsAndVersionLeaveTheTerminalAlone) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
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
  ASSERT_FALSE(readFile(dir.path() + "/before").empty());
  EXPECT_EQ(readFile(dir.path() + "/after"), readFile(dir.path() + "/before"));
}

TEST(CommandLineEndToEndTest, DeviceOnTheCommandLineWinsOverDorvaneCom1) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  Process radio({DORVANE_RADIO_BIN, "--vfoa", "14195000", "--vfob", "14200000"});
  const std::optional<std::string> device = radio.readLine(10000);
  ASSERT_TRUE(device.has_value()) << "the radio printed no device";
  PtyPair decoy;
  OpenWatch decoyWatch(decoy.slavePath());
  TmuxSession tmux(DORVANE_BIN " " + *device + "; exec sleep 600",
                   {"DORVANE_COM1=" + decoy.slavePath()});
  EXPECT_TRUE(tmux.waitFor([](const TmuxSession::Capture& rows) {
    return rows[15] == at(26, "VFO-B> 14.200.000 mHz");
  })) << "no VFO B from the radio named on the command line";
  EXPECT_FALSE(decoyWatch.opened()) << "DORVANE_COM1's device was opened";
}

}  // namespace
}  // namespace dorvane
