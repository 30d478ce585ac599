// SPDX-License-Identifier: GPL-3.0-or-later
// Another program's terminal as DEVICE: a pty where a shell runs is in use by that shell, for a
// run and for --probe, and nothing is written to it; a radio's pty is still taken.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/gtest/tmux_session.h"
#include "support/process.h"
#include "support/test_files.h"
#include "system/run_to_end.h"

namespace dorvane {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::TmuxSession;

std::string firstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

TEST(TerminalDeviceEndToEndTest, AShellsTerminalIsInUseByTheShellForARunAndForAProbe) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  // The shell's terminal: a pane where the shell waits, the leader of its session.
  TmuxSession shell("sleep 600; true");
  const std::string tty = firstLine(shell.tmux({"display", "-p", "-t", "main", "#{pane_tty}"}));
  const std::string pid = firstLine(shell.tmux({"display", "-p", "-t", "main", "#{pane_pid}"}));
  ASSERT_EQ(tty.rfind("/dev/pts/", 0), 0u) << tty;
  const std::string name = firstLine(readFile("/proc/" + pid + "/comm"));
  const std::string inUse = tty + ": in use by " + name + " (pid " + pid + ")";

  const testing::Finished probe = testing::runToEnd({DORVANE_BIN, "--probe", tty});
  EXPECT_EQ(probe.status, 1);
  EXPECT_EQ(probe.out, tty + ": cannot open: in use by " + name + " (pid " + pid + ")\n");

  const std::string err = dir.path() + "/err";
  TmuxSession run(std::string(DORVANE_BIN) + " --no-config " + tty + " 2>" + err + "; echo $? >" +
                  dir.path() + "/status; exec sleep 600");
  ASSERT_TRUE(testing::waitUntil([&] { return !readFile(dir.path() + "/status").empty(); }));
  EXPECT_EQ(readFile(dir.path() + "/status"), "1\n");
  EXPECT_EQ(readFile(err), "dorvane: " + inUse + "\n");

  // Neither wrote to the shell's terminal.
  for (const std::string& row : shell.capture()) EXPECT_EQ(row, "");
}

TEST(TerminalDeviceEndToEndTest, ARadiosPtyIsStillTaken) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  testing::Process radio({DORVANE_RADIO_BIN});
  const std::string device = radio.readLine(10000).value_or("");
  ASSERT_FALSE(device.empty()) << "the radio printed no device";
  const testing::Finished probe = testing::runToEnd({DORVANE_BIN, "--probe", device});
  EXPECT_EQ(probe.status, 0) << probe.out << probe.err;
  EXPECT_NE(probe.out.find(device + ": opens"), std::string::npos) << probe.out;
}

}  // namespace
}  // namespace dorvane
