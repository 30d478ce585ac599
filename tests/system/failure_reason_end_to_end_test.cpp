// SPDX-License-Identifier: GPL-3.0-or-later
// After the error trap, one line on stderr says which device failed and why, below the screen's
// one error line: a missing device, one the user may not open, one another dorvane holds.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/gtest/tmux_session.h"
#include "support/process.h"
#include "support/pty_pair.h"
#include "support/test_files.h"
#include "system/run_to_end.h"

namespace dorvane {
namespace {

using testing::findProgram;
using testing::Finished;
using testing::Process;
using testing::PtyPair;
using testing::readFile;
using testing::runToEnd;
using testing::TempDir;
using testing::TmuxSession;

const std::string kErrorLine = "ERROR - Check COM port, IF-232, and Radio!";

TEST(FailureReasonEndToEndTest, AMissingDeviceIsNamedOnStderrBelowTheErrorLine) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  const std::string device = dir.path() + "/ttyUSB9";
  TmuxSession tmux(DORVANE_BIN " " + device + "; echo $? > " + dir.path() +
                   "/status; exec sleep 600");
  ASSERT_TRUE(testing::waitUntil([&] { return !readFile(dir.path() + "/status").empty(); }));
  EXPECT_EQ(readFile(dir.path() + "/status"), "1\n");
  const TmuxSession::Capture rows = tmux.capture();
  EXPECT_EQ(rows[0], kErrorLine);
  // The line is longer than the terminal is wide: it goes on in row 3.
  ASSERT_EQ(rows[1].size(), 80u) << rows[1];
  EXPECT_EQ(rows[1] + rows[2],
            "dorvane: " + device +
                ": No such file or directory (dorvane --probe lists the serial ports)");
  for (int row = 4; row <= 25; ++row) EXPECT_EQ(rows[row - 1], "") << "row " << row;
  EXPECT_TRUE(tmux.cursor().visible);
}

TEST(FailureReasonEndToEndTest, DevicesThatAreNoSerialPortsSayWhy) {
  struct Case {
    std::string device;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"/dev/null", "not a serial device"},
      {"/nonexistent/ttyUSB0",
       "No such file or directory (dorvane --probe lists the serial ports)"},
      {"/tmp", "Is a directory"},
  };
  for (const Case& c : cases) {
    const Finished run = runToEnd({DORVANE_BIN, c.device});
    EXPECT_EQ(run.status, 1) << c.device;
    EXPECT_EQ(run.err, "dorvane: " + c.device + ": " + c.reason + "\n");
  }
}

TEST(FailureReasonEndToEndTest, ADeviceTheUserMayNotOpenNamesAGroupOnlyWhenOneCanBeJoined) {
  struct Case {
    const char* name;
    bool rootsGroup;  // the device given to root's group, else to dialout
    mode_t mode;
    bool groupHint;  // the reason names the device's group
  };
  std::vector<Case> cases;
  std::vector<std::string> asUser;
  if (geteuid() == 0) {
    // root opens anything: the run drops to nobody, and the device is not nobody's.
    const std::string setpriv = findProgram("setpriv");
    if (setpriv.empty()) GTEST_SKIP() << "running as root without setpriv to become nobody";
    asUser = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    cases = {{"a group that may use it", false, 0660, true},
             {"root's group", true, 0660, false},
             {"a group that may not use it", false, 0600, false}};
  } else {
    cases = {{"no one may use it", false, 0000, false}};
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyPair pty;
    const std::string& path = pty.slavePath();
    if (geteuid() == 0) {
      const group* dialout = getgrnam("dialout");
      if (dialout == nullptr) GTEST_SKIP() << "no dialout group to give the device to";
      const gid_t gid = c.rootsGroup ? 0 : dialout->gr_gid;
      ASSERT_EQ(chown(path.c_str(), static_cast<uid_t>(-1), gid), 0);
    }
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    struct stat device {};
    ASSERT_EQ(stat(path.c_str(), &device), 0);
    const group* owners = getgrgid(device.st_gid);
    ASSERT_NE(owners, nullptr);
    std::vector<std::string> argv = asUser;
    argv.push_back(DORVANE_BIN);
    argv.push_back(path);
    const Finished run = runToEnd(argv);
    EXPECT_EQ(run.status, 1) << run.err;
    const std::string hint = c.groupHint
                                 ? "is your user in the " + std::string(owners->gr_name) + " group?"
                                 : "ask for access to " + path + ", or add a udev rule";
    EXPECT_EQ(run.err, "dorvane: " + path + ": Permission denied (" + hint + ")\n");
  }
}

TEST(FailureReasonEndToEndTest, ADeviceAnotherDorvaneHoldsNamesThatDorvane) {
  PtyPair pty;
  Process first({DORVANE_BIN, pty.slavePath()}, {}, testing::ErrorOutput::discarded,
                testing::Input::terminal);
  ASSERT_NE(pty.readMasterUntil("AI0;", 10000).find("AI0;"), std::string::npos)
      << "the first dorvane did not take the line";
  const Finished second = runToEnd({DORVANE_BIN, pty.slavePath()});
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, "dorvane: " + pty.slavePath() + ": held by another program (pid " +
                            std::to_string(first.pid()) + ", dorvane)\n");
  EXPECT_TRUE(first.running()) << "the first dorvane did not run on";
}

// A serial device that another program has open is not opened at all: the run and the probe
// name the program, and nothing reaches the device. A virtual console stands in for the serial
// port (a terminal device that is no pty, whose screen /dev/vcsN shows what was written to it);
// only root may open one. The console is one for the whole machine, so a lock file keeps this
// test of two runs of the suite side by side from seeing the other's holder.
TEST(FailureReasonEndToEndTest, ASerialDeviceAnotherProgramHasOpenIsNotOpened) {
  const std::string device = "/dev/tty12";
  const std::string screen = "/dev/vcs12";
  if (geteuid() != 0) GTEST_SKIP() << "only root may open a virtual console";
  if (access(device.c_str(), F_OK) != 0) GTEST_SKIP() << "this host has no virtual consoles";
  const int lock =
      open("/tmp/dorvane-test-tty12.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0) << "cannot open the lock file";
  const struct Unlock {
    int fd;
    ~Unlock() { close(fd); }
  } unlock{lock};
  ASSERT_EQ(flock(lock, LOCK_EX), 0) << "cannot take the lock file";
  Process holder({"/bin/sh", "-c", "exec sleep 600 <" + device});
  const std::string fd0 = "/proc/" + std::to_string(holder.pid()) + "/fd/0";
  ASSERT_TRUE(testing::waitUntil([&] {
    char target[64] = {};
    return readlink(fd0.c_str(), target, sizeof target - 1) > 0 && target == device &&
           readFile("/proc/" + std::to_string(holder.pid()) + "/comm") == "sleep\n";
  })) << "the holder did not open "
      << device;
  const std::string before = readFile(screen);
  const std::string user = "in use by sleep (pid " + std::to_string(holder.pid()) + ")";

  const Finished run = runToEnd({DORVANE_BIN, device}, {}, std::chrono::seconds(10));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "dorvane: " + device + ": " + user + "\n");
  const Finished probe = runToEnd({DORVANE_BIN, "--probe", device}, {}, std::chrono::seconds(10));
  EXPECT_EQ(probe.status, 1);
  EXPECT_EQ(probe.out, device + ": cannot open: " + user + "\n");
  EXPECT_EQ(readFile(screen), before) << "something reached the device";
}

}  // namespace
}  // namespace dorvane
