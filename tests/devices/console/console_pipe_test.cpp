// SPDX-License-Identifier: GPL-3.0-or-later
// The real Console on pipes: the fixed store of waiting keys and its one bell, the descriptor
// that is readable while keys wait, and output that its pipe refuses.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "devices/console/console.h"
#include "devices/console/key_store.h"
#include "devices/text/run_error.h"
#include "support/gtest/tmux_session.h"
#include "support/run_error_of.h"

namespace dorvane {
namespace {

using testing::errorOf;
using testing::waitUntil;

// A Console whose keys come from a pipe and whose screen goes to a memory file.
class ConsoleOnPipes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe2(keys_, O_CLOEXEC), 0);
    screen_ = memfd_create("console-screen", MFD_CLOEXEC);
    ASSERT_GE(screen_, 0);
  }
  void TearDown() override {
    for (int fd : {keys_[0], keys_[1], screen_}) close(fd);
  }

  void type(const std::string& bytes) {
    ASSERT_EQ(write(keys_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // The reader has read them once the pipe is empty again, and decodes a read in far less
    // than the pause that follows.
    ASSERT_TRUE(waitUntil([&] {
      int waiting = -1;
      return ioctl(keys_[0], FIONREAD, &waiting) == 0 && waiting == 0;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::size_t bellsRung() {
    std::string all(4096, '\0');
    const ssize_t count = pread(screen_, all.data(), all.size(), 0);
    return count <= 0 ? 0 : std::count(all.begin(), all.begin() + count, '\a');
  }
  static bool readable(int fd) {
    pollfd look{fd, POLLIN, 0};
    return poll(&look, 1, 0) == 1;
  }

  int keys_[2] = {-1, -1};
  int screen_ = -1;
};

TEST_F(ConsoleOnPipes, AFloodFillsTheStoreDropsTheRestAndRingsOnce) {
  Console console(keys_[0], screen_);
  console.clearScreen();
  EXPECT_FALSE(readable(console.keysWaitingFd()));

  std::string flood;
  for (std::size_t index = 0; index < 4 * KeyStore::capacity; ++index)
    flood += static_cast<char>('a' + index % 26);
  type(flood);
  ASSERT_TRUE(waitUntil([&] { return bellsRung() == 1; })) << bellsRung();
  EXPECT_TRUE(readable(console.keysWaitingFd()));

  type("more");  // into the full store: dropped, and the bell has rung already
  for (std::size_t index = 0; index < KeyStore::capacity; ++index) {
    ASSERT_EQ(console.pollKey(), Text(std::string(1, flood[index]))) << index;
  }
  EXPECT_EQ(console.pollKey(), Text());
  EXPECT_FALSE(readable(console.keysWaitingFd()));
  EXPECT_EQ(bellsRung(), 1u);

  // Emptied: room again, and the next overflow rings again.
  type("\x1b[A");
  EXPECT_TRUE(waitUntil([&] { return readable(console.keysWaitingFd()); }));
  EXPECT_EQ(console.pollKey(), Text(std::string("\0H", 2)));
  type(flood);
  EXPECT_TRUE(waitUntil([&] { return bellsRung() == 2; })) << bellsRung();
  console.restoreConsole();
}

// The names of this process's threads, as ps and top show them.
std::vector<std::string> threadNames() {
  std::vector<std::string> names;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* task = readdir(tasks)) {
      if (task->d_name[0] == '.') continue;
      std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
      std::string name;
      if (std::getline(comm, name)) names.push_back(name);
    }
    closedir(tasks);
  }
  return names;
}

// The key reader thread is named as the line's sender thread is, so that a look at the
// process tells them apart; it goes with the console.
TEST_F(ConsoleOnPipes, TheKeyReaderThreadIsNamedAndGoesWithTheConsole) {
  const auto readers = [] {
    const std::vector<std::string> names = threadNames();
    return std::count(names.begin(), names.end(), "dorvane-keys");
  };
  {
    Console console(keys_[0], screen_);
    console.clearScreen();
    EXPECT_EQ(readers(), 1);
    console.restoreConsole();
  }
  EXPECT_EQ(readers(), 0);
}

TEST_F(ConsoleOnPipes, ALoneEscResolvesWhileNobodyPolls) {
  Console console(keys_[0], screen_);
  console.clearScreen();
  type("\x1b");
  // The reader resolves it by itself after the ESC timeout: the descriptor wakes a waiter.
  ASSERT_TRUE(waitUntil([&] { return readable(console.keysWaitingFd()); }));
  EXPECT_EQ(console.pollKey(), Text("\x1b"));
}

TEST_F(ConsoleOnPipes, OutputThatThePipeRefusesRaisesOnceAndIsWrittenNoMore) {
  int output[2];
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  close(output[0]);  // nobody reads: each write fails with EPIPE instead of ending the test
  {
    Console console(keys_[0], output[1]);
    // The first operation, which takes the terminal over, leaves the error to the next.
    EXPECT_EQ(errorOf([&] { console.clearScreen(); }), -1);
    try {
      console.moveCursor(1, 1);
      ADD_FAILURE() << "the refused output was not raised";
    } catch (const RunError& error) {
      EXPECT_EQ(error.number(), kDeviceIoError);
      ASSERT_NE(error.failure(), nullptr);
      EXPECT_EQ(error.failure()->kind, DeviceFailure::Kind::outputRefused);
      EXPECT_EQ(error.failure()->osError, EPIPE);
    }
    EXPECT_EQ(errorOf([&] { console.writeLine("ERROR"); }), -1) << "raised a second time";
    EXPECT_EQ(console.screen().cell(1, 1), 'E') << "the model goes on";
    console.restoreConsole();
  }
  close(output[1]);
}

}  // namespace
}  // namespace dorvane
