// SPDX-License-Identifier: GPL-3.0-or-later
// The child-process fixture that the radio and end-to-end tests start programs with.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/process.h"

namespace {

using dorvane::testing::Process;

constexpr int kWaitMs = 10000;

// Running, and not a zombie left for whoever adopted it to reap.
bool alive(pid_t pid) {
  if (kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

TEST(Process, PassesLinesBothWaysAndExtraEnvironment) {
  Process shell({"/bin/sh", "-c", "echo \"$RADIO_GREETING\"; while read l; do echo \"<$l>\"; done"},
                {{"RADIO_GREETING", "hello there"}, {"HOME", "/nowhere"}});
  EXPECT_EQ(shell.readLine(kWaitMs), "hello there");
  ASSERT_TRUE(shell.writeLine("one"));
  ASSERT_TRUE(shell.write("two\nthree\n"));
  for (const char* expected : {"<one>", "<two>", "<three>"}) {
    EXPECT_EQ(shell.readLine(kWaitMs), expected);
  }
  shell.closeStdin();
  auto status = shell.waitExit(kWaitMs);
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(status->signaled);
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(shell.readLine(kWaitMs), std::nullopt);
  EXPECT_TRUE(shell.outputEnded());
}

TEST(Process, ReplacedVariableHasOnlyTheNewValue) {
  Process shell({"/bin/sh", "-c", "env | grep -c '^HOME='; echo \"$HOME\""}, {{"HOME", "/x"}});
  EXPECT_EQ(shell.readLine(kWaitMs), "1");
  EXPECT_EQ(shell.readLine(kWaitMs), "/x");
}

TEST(Process, ReportsExitCodesAndSignals) {
  Process exits({"/bin/sh", "-c", "exit 3"});
  auto status = exits.waitExit(kWaitMs);
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(status->signaled);
  EXPECT_EQ(status->code, 3);
  EXPECT_EQ(exits.waitExit(0)->code, 3);  // kept once reaped

  Process sleeper({"/bin/sh", "-c", "echo up; exec sleep 60"});
  ASSERT_EQ(sleeper.readLine(kWaitMs), "up");
  EXPECT_TRUE(sleeper.running());
  EXPECT_EQ(sleeper.readLine(50), std::nullopt);  // no line: the wait ends empty
  sleeper.signal(SIGINT);
  status = sleeper.waitExit(kWaitMs);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->signaled);
  EXPECT_EQ(status->signal, SIGINT);
}

TEST(Process, ProgramThatCannotStartRaises) {
  EXPECT_THROW(Process({"/nonexistent/program"}), std::runtime_error);
}

TEST(Process, DestructorEndsEvenAChildThatIgnoresSigterm) {
  pid_t pid = 0, grandchild = 0;
  {
    // The shell ignores SIGTERM and waits on a child of its own.
    Process stubborn({"/bin/sh", "-c", "trap '' TERM; sleep 60 & echo $!; wait"});
    pid = stubborn.pid();
    auto line = stubborn.readLine(kWaitMs);
    ASSERT_TRUE(line.has_value());
    grandchild = std::stoi(*line);
  }
  EXPECT_FALSE(alive(pid));
  // The grandchild (which inherited the ignored SIGTERM) went with the group's SIGKILL.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (alive(grandchild) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(alive(grandchild));
}

}  // namespace
