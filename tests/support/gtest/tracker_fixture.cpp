// SPDX-License-Identifier: GPL-3.0-or-later
// TrackerTest: the parts, and the run on its own thread, ended at the first failed assertion.
#include "support/gtest/tracker_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>

namespace dorvane::testing {

namespace {

using namespace std::chrono_literals;

// How long a tracker whose line has been pulled may take to end.
constexpr auto kEndLimit = 10s;

}  // namespace

namespace {

// True while the thread is asleep inside one of the system calls.
bool blockedIn(pid_t thread, std::initializer_list<long> calls) {
  // The first field of a thread's syscall file is the number of the call it is blocked in; a
  // running thread's file holds the word "running" instead, which does not parse as a number.
  const std::string task = "/proc/self/task/" + std::to_string(thread);
  std::ifstream syscallFile(task + "/syscall");
  long number = -1;
  syscallFile >> number;
  std::ifstream statFile(task + "/stat");
  std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
  // The thread's name stands in parentheses and may itself hold spaces or parentheses, so the last
  // ") " is sought: in "7 (a) b) S 1" the state letter is the S two places after it.
  const auto afterName = stat.rfind(") ");
  const bool asleep = afterName != std::string::npos && stat[afterName + 2] == 'S';
  return asleep && std::find(calls.begin(), calls.end(), number) != calls.end();
}

}  // namespace

bool blockedInWrite(pid_t thread) {
  return blockedIn(thread, {SYS_write});
}

// Either call counts, since a C library may carry out poll() through ppoll.
bool blockedInPoll(pid_t thread) {
  return blockedIn(thread, {SYS_poll, SYS_ppoll});
}

std::string screenRow(const Screen& screen, int row) {
  std::string text;
  for (int column = 1; column <= Screen::columns; ++column) {
    text.push_back(static_cast<char>(screen.cell(row, column)));
  }
  return text;
}

std::string trimmedRow(const Screen& screen, int row) {
  std::string text = screenRow(screen, row);
  // For an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

KeyPipe::KeyPipe() {
  if (pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

KeyPipe::~KeyPipe() {
  for (int fd : fds_) {
    if (fd >= 0) close(fd);
  }
}

void KeyPipe::type(const std::string& bytes) {
  if (write(fds_[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("writing keys failed");
  }
}

TerminalOutput::TerminalOutput() : writeEnd_(open("/dev/null", O_WRONLY | O_CLOEXEC)) {
  if (writeEnd_ < 0) throw std::runtime_error("cannot open /dev/null");
}

TerminalOutput::TerminalOutput(int capacity) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  readEnd_ = ends[0];
  writeEnd_ = ends[1];
  // The kernel may round the capacity up, to a page at least, and returns what it set. The
  // destructor does not run when a constructor throws, so both ends are closed here.
  if (fcntl(writeEnd_, F_SETPIPE_SZ, capacity) <= 0) {
    close(readEnd_);
    close(writeEnd_);
    throw std::runtime_error("cannot set the pipe's capacity");
  }
}

TerminalOutput::~TerminalOutput() {
  // The reader polls readEnd_, so it is joined before that descriptor is closed.
  stopReading();
  if (readEnd_ >= 0) close(readEnd_);
  close(writeEnd_);
}

void TerminalOutput::startReading() {
  // With /dev/null as the output there is nothing to read, and a second call leaves the running
  // reader alone.
  if (readEnd_ < 0 || reader_.joinable()) return;
  stop_ = false;
  reader_ = std::thread([this] {
    char buffer[4096];
    for (;;) {
      pollfd ready{readEnd_, POLLIN, 0};
      // The 20 ms limit lets the thread notice stop_, which is looked at only when nothing is
      // waiting, so text already in the pipe is still collected.
      const bool waiting = poll(&ready, 1, 20) > 0;
      if (!waiting) {
        if (stop_) return;  // stopped, and the pipe is empty
        continue;
      }
      const ssize_t n = read(readEnd_, buffer, sizeof buffer);
      if (n <= 0) return;
      std::lock_guard<std::mutex> lock(mutex_);
      shown_.append(buffer, static_cast<std::size_t>(n));
    }
  });
}

std::string TerminalOutput::stopReading() {
  if (!reader_.joinable()) return "";
  stop_ = true;
  reader_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  return std::move(shown_);
}

TrackerTest::TrackerTest() : console(keys.readEnd(), output.fd()), line(hostDevices, clock) {}

TrackerTest::TrackerTest(PtyLineShown shown)
    : output(shown.outputCapacity),
      console(keys.readEnd(), output.fd()),
      line(hostDevices, clock) {}

// The line opens its port through the fake devices here, where the other constructors use
// hostDevices.
TrackerTest::TrackerTest(FakeLine fake)
    : device(fake.modemLines),
      output(fake.outputCapacity),
      console(keys.readEnd(), output.fd()),
      line(devices, clock) {}

TrackerTest::~TrackerTest() {
  endRun();
}

void TrackerTest::startRun() {
  run_ = std::async(std::launch::async, [this] {
    // The kernel's thread id, the kind blockedIn() needs for its /proc path.
    runThread_ = static_cast<pid_t>(syscall(SYS_gettid));
    TrackerSetup setup{speed, radio.slavePath(), guests, pace};
    setup.push = push;
    return runTracker(console, line, setup);
  });
}

bool TrackerTest::ended(std::chrono::milliseconds within) {
  // False before startRun() and again after ending(), whose get() leaves run_ invalid.
  return run_.valid() && run_.wait_for(within) == std::future_status::ready;
}

Ending TrackerTest::ending() {
  EXPECT_TRUE(ended(10s)) << "the tracker did not end";
  // After a timeout this forces the run to end, so that get() cannot wait forever; get() also
  // rethrows what the run threw.
  endRun();
  return run_.get();
}

void TrackerTest::endRun() {
  if (!run_.valid() || run_.wait_for(0s) == std::future_status::ready) return;
  // Each step frees the run from a different wait: the pseudo-terminal, the fake device, a sleep
  // on the fake clock, and a write to a full output pipe.
  radio.closeMaster();
  device.vanish();
  clock.sleepsWaitForTime(false);
  output.startReading();
  if (run_.wait_for(kEndLimit) != std::future_status::ready) {
    // The run's thread uses this fixture; the test program cannot go on without it.
    std::fprintf(stderr, "the tracker did not end with its line pulled; ending the test\n");
    // _exit() flushes no streams, so buffered test output would be lost without this.
    std::fflush(nullptr);
    _exit(1);
  }
}

}  // namespace dorvane::testing
