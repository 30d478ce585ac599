// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file as an operator keeps it, with HOME pointed at a fresh directory: which device
// and speed a run takes from the command line, the file and the environment, and a file that
// cannot be read or used stops the run before anything is opened.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"
#include "support/pty_pair.h"
#include "support/test_files.h"
#include "system/run_to_end.h"

namespace dorvane {
namespace {

using testing::Finished;
using testing::Process;
using testing::PtyPair;
using testing::runToEnd;
using testing::TempDir;

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

// HOME with its ~/.config/dorvane, and a directory for other files.
class SettingsEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir((home.path() + "/.config").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((home.path() + "/.config/dorvane").c_str(), 0700), 0);
  }
  std::string homeFile() const { return home.path() + "/.config/dorvane/dorvane.conf"; }

  TempDir home;
};

TEST_F(SettingsEndToEndTest, TheCommandLineWinsOverTheFileAndTheFileOverDorvaneCom1) {
  // Three radios' ports: the command line's, the file's, DORVANE_COM1's.
  PtyPair given, kept, environment;
  TempDir other;
  writeFile(homeFile(), "# the shack\ndevice = " + kept.slavePath() + "\nspeed = 9600\n");
  writeFile(other.path() + "/dorvane.conf", "device = " + given.slavePath() + "\n");
  ASSERT_EQ(mkdir((other.path() + "/dorvane").c_str(), 0700), 0);
  writeFile(other.path() + "/dorvane/dorvane.conf", "speed = 38400\n");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string xdgConfigHome;
    PtyPair* opened;
    speed_t speed;
  };
  const std::vector<Case> cases = {
      {"the file over the environment", {}, "", &kept, B9600},
      {"the command line over the file",
       {"--speed", "19200", given.slavePath()},
       "",
       &given,
       B19200},
      {"the command line's device, the file's speed", {given.slavePath()}, "", &given, B9600},
      {"--no-config: the environment", {"--no-config"}, "", &environment, B4800},
      {"--config: that file alone",
       {"--config", other.path() + "/dorvane.conf"},
       "",
       &given,
       B4800},
      {"XDG_CONFIG_HOME's file instead of HOME's", {}, other.path(), &environment, B38400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {DORVANE_BIN};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    Process dorvane(argv,
                    {{"HOME", home.path()},
                     {"XDG_CONFIG_HOME", c.xdgConfigHome},
                     {"DORVANE_COM1", environment.slavePath()}},
                    testing::ErrorOutput::discarded, testing::Input::terminal);
    // The line is set up once its first command is out.
    EXPECT_NE(c.opened->readMasterUntil("AI0;", 10000).find("AI0;"), std::string::npos);
    termios settings{};
    ASSERT_EQ(tcgetattr(c.opened->master(), &settings), 0);
    EXPECT_EQ(cfgetospeed(&settings), c.speed);
    for (PtyPair* pty : {&given, &kept, &environment}) {
      if (pty != c.opened) {
        EXPECT_EQ(pty->readMaster(64, 0), "") << pty->slavePath();
      }
    }
    dorvane.stop();
    c.opened->readMaster(4096, 100);  // what the run sent, away before the next
  }
}

TEST_F(SettingsEndToEndTest, AFileThatCannotBeUsedIsAUsageErrorBeforeAnythingIsOpened) {
  PtyPair radio;
  const std::string fifo = home.path() + "/fifo.conf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string cannotRead = "dorvane: cannot read the settings file ";
  struct Case {
    const char* name;
    std::string text;  // the home file; nothing written when empty
    std::vector<std::string> arguments;
    std::string err;
  };
  const std::string see = "; see 'dorvane --help'\n";
  const std::vector<Case> cases = {
      {"a bad value",
       "speed = 9600\nno-cts = perhaps\n",
       {},
       "dorvane: " + homeFile() + ":2: no-cts takes yes or no, not 'perhaps'" + see},
      {"an unknown name",
       "port = /dev/ttyUSB0\n",
       {},
       "dorvane: " + homeFile() +
           ":1: unknown setting 'port' (device, speed, no-dsr, no-cts, rigctld, log, pace, "
           "push, tx-limit, track)" +
           see},
      {"a named file that is not there",
       "",
       {"--config", home.path() + "/none.conf"},
       "dorvane: cannot read the settings file " + home.path() +
           "/none.conf: No such file or directory" + see},
      // A file that never ends, and one that never begins: refused at once.
      {"--config /dev/zero",
       "",
       {"--config", "/dev/zero"},
       cannotRead + "/dev/zero: not a regular file (a character device)" + see},
      {"--config on a FIFO",
       "",
       {"--config", fifo},
       cannotRead + fifo + ": not a regular file (a FIFO)" + see},
      {"--config with --no-config",
       "",
       {"--no-config", "--config", homeFile()},
       "dorvane: --config and --no-config together" + see},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(homeFile().c_str());
    if (!c.text.empty()) writeFile(homeFile(), c.text);
    std::vector<std::string> argv = {DORVANE_BIN};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const Finished run = runToEnd(
        argv, {"HOME=" + home.path(), "XDG_CONFIG_HOME=", "DORVANE_COM1=" + radio.slavePath()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");  // the terminal is left alone
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(radio.readMaster(64, 0), "");
  }
  // The usual file as a link to a device that never ends.
  std::remove(homeFile().c_str());
  ASSERT_EQ(symlink("/dev/zero", homeFile().c_str()), 0);
  const Finished zero =
      runToEnd({DORVANE_BIN},
               {"HOME=" + home.path(), "XDG_CONFIG_HOME=", "DORVANE_COM1=" + radio.slavePath()});
  EXPECT_EQ(zero.status, 2);
  EXPECT_EQ(zero.err, cannotRead + homeFile() + ": not a regular file (a character device)" + see);
  EXPECT_EQ(radio.readMaster(64, 0), "");
  std::remove(homeFile().c_str());
  // --help, --version and --probe read no settings file, so a broken one does not stop them.
  writeFile(homeFile(), "nonsense\n");
  for (const char* option : {"--help", "--version"}) {
    const Finished run = runToEnd({DORVANE_BIN, option}, {"HOME=" + home.path()});
    EXPECT_EQ(run.status, 0) << option << run.err;
  }
  // Without the file the run goes on: a missing home file is no error.
  std::remove(homeFile().c_str());
  Process dorvane(
      {DORVANE_BIN},
      {{"HOME", home.path()}, {"XDG_CONFIG_HOME", ""}, {"DORVANE_COM1", radio.slavePath()}},
      testing::ErrorOutput::discarded, testing::Input::terminal);
  EXPECT_NE(radio.readMasterUntil("AI0;", 10000).find("AI0;"), std::string::npos);
}

}  // namespace
}  // namespace dorvane
