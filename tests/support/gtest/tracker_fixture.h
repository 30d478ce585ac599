// SPDX-License-Identifier: GPL-3.0-or-later
// TrackerTest: the parts a tracker runs on (keys on a pipe, the terminal's output, a Console, a
// SerialLine and the guests of the line) as a test fixture, with a run of the whole tracker on a
// thread of its own. A test that fails ends that run at once, so nothing waits on a tracker
// that never ends.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/console/console.h"
#include "devices/console/screen.h"
#include "devices/serial/host_serial_devices.h"
#include "devices/serial/serial_line.h"
#include "support/fake_serial_port.h"
#include "support/gtest/end_on_failure.h"
#include "support/pty_pair.h"
#include "tracker/line_guest.h"
#include "tracker/tracker.h"

namespace dorvane::testing {

// True while the thread (a kernel thread id) is asleep inside write(2).
bool blockedInWrite(pid_t thread);
// True while the thread is asleep in poll(2), as a tracker waiting for the radio or a key.
bool blockedInPoll(pid_t thread);

// Row r of a screen as its 80 character codes.
std::string screenRow(const Screen& screen, int row);
// Row r with trailing blanks removed.
std::string trimmedRow(const Screen& screen, int row);

// A pipe whose read end stands for the keyboard; keys are written to the other end.
class KeyPipe {
 public:
  KeyPipe();
  ~KeyPipe();
  KeyPipe(const KeyPipe&) = delete;
  KeyPipe& operator=(const KeyPipe&) = delete;
  int readEnd() const { return fds_[0]; }
  void type(const std::string& bytes);

 private:
  int fds_[2] = {-1, -1};
};

// Where the console's terminal output goes: /dev/null when only the model is looked at, or a
// pipe of a chosen capacity that nobody reads until the test says so, standing for a terminal
// that stops taking output.
class TerminalOutput {
 public:
  TerminalOutput();  // /dev/null
  // A pipe holding `capacity` bytes (the kernel may round it up); raises std::runtime_error.
  explicit TerminalOutput(int capacity);
  ~TerminalOutput();
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  int fd() const { return writeEnd_; }
  // From now on the pipe is read on a thread of its own, so a write into it never waits.
  void startReading();
  // Once the pipe is empty, stops reading; returns everything read since startReading.
  std::string stopReading();

 private:
  int writeEnd_ = -1;
  int readEnd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread reader_;
  std::mutex mutex_;
  std::string shown_;
};

// The serial line of a TrackerTest on the fake device and tick clock, and the terminal's output
// into a pipe of `outputCapacity` bytes.
struct FakeLine {
  int outputCapacity;
  // Without modem lines the fake device takes what is sent at once, on the tracker's thread.
  bool modemLines = true;
};

// The serial line of a TrackerTest on the machine's devices, as by default, with the terminal's
// output into a pipe of `outputCapacity` bytes.
struct PtyLineShown {
  int outputCapacity;
};

class TrackerTest : public ::testing::Test {
 protected:
  // The serial line on the machine's devices, port 1 the far end of `radio`, and the fake clock;
  // the terminal's output thrown away.
  TrackerTest();
  // The serial line on `device` and `clock`; the terminal's output into a pipe.
  explicit TrackerTest(FakeLine fake);
  // The serial line as by default; the terminal's output into a pipe.
  explicit TrackerTest(PtyLineShown shown);
  // endRun(), before the members of a fixture built on this one go (a guest among them).
  void TearDown() override { endRun(); }
  // endRun().
  ~TrackerTest() override;

  // Starts runTracker(console, line) at `speed` and `pace` with the guests on a thread of its
  // own.
  void startRun();
  // Whether the run has ended within `within`.
  bool ended(std::chrono::milliseconds within);
  // How the run ended; a run that has not ended within 10 s fails the test and is ended.
  Ending ending();
  // The kernel's id of the thread the run is on (0 before it has started).
  pid_t runThread() const { return runThread_; }
  // Ends a run that still goes at once: the line is pulled (the pty's master closed, the fake
  // device gone, the clock's sleeps over) and the terminal takes output again, so the tracker meets
  // the error trap and its line's threads end. A tracker that does not end even then ends the test
  // program with a failure instead of leaving it waiting.
  void endRun();

  PtyPair radio;
  FakeSerialDevice device;
  FakeSerialDevices devices{device};
  HostSerialDevices hostDevices{HostPorts{{radio.slavePath(), {}}}};
  FakeTickClock clock;
  KeyPipe keys;
  TerminalOutput output;
  Console console;
  SerialLine line;
  std::vector<LineGuest*> guests;  // none unless the test adds them before startRun
  unsigned speed = kUsualSpeed;    // the line's, and the pace, as a test sets them before startRun
  unsigned pace = 0;
  bool push = false;  // --push

 private:
  std::future<Ending> run_;
  std::atomic<pid_t> runThread_{0};
  EndOnFailure endOnFailure_{[this] { endRun(); }};
};

}  // namespace dorvane::testing
