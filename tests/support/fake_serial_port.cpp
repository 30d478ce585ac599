// SPDX-License-Identifier: GPL-3.0-or-later
// FakeSerialDevice and the port that the serial line gets onto it.
#include "support/fake_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <vector>

namespace dorvane::testing {

namespace {
// Simulates a serial device and a tick clock in memory, for tests that play the hardware's side.
// Ports opened on a device work on that one object, whose mutex guards what both sides change: the
// test adds arriving bytes or faults, the port takes bytes from pending_ and appends what it sends
// to written_. A sleeping reader is woken through a pipe, because it polls the caller's wake
// descriptors as well; a held writer and a waiting test are woken through a condition variable.
// The clock likewise keeps its time under a mutex and wakes pollers through a pipe.
std::chrono::milliseconds ms(int n) {
  return std::chrono::milliseconds(n);
}
}  // namespace

class FakeSerialPort : public SerialPort {
 public:
  explicit FakeSerialPort(FakeSerialDevice& device) : d_(device) {
    std::lock_guard lock(d_.mutex_);
    // The lines are noted before this port can change them. An interrupt meant for an earlier port
    // is cleared here, while pending bytes and a vanished state carry over to the new one.
    found_ = {d_.hasModemLines_ && d_.dtr_, d_.hasModemLines_ && d_.rts_};
    d_.interrupted_ = false;
    d_.events_.push_back("open");
  }
  ~FakeSerialPort() override {
    std::lock_guard lock(d_.mutex_);
    d_.events_.push_back("release");
  }

  void configure(const LineSettings&) override { record("configure"); }
  void discardInput() override {
    std::lock_guard lock(d_.mutex_);
    d_.pending_.clear();
    d_.events_.push_back("discard input");
  }
  void discardOutput() override { record("discard output"); }
  void setDtr(bool on) override {
    std::lock_guard lock(d_.mutex_);
    // Setting a line to the state it already has records no event, so the event list shows changes
    // rather than calls.
    if (!d_.hasModemLines_ || d_.dtr_ == on) return;
    d_.dtr_ = on;
    d_.events_.push_back(on ? "DTR on" : "DTR off");
  }
  void setRts(bool on) override {
    std::lock_guard lock(d_.mutex_);
    if (!d_.hasModemLines_ || d_.rts_ == on) return;
    d_.rts_ = on;
    d_.events_.push_back(on ? "RTS on" : "RTS off");
  }
  bool hasModemLines() const override { return d_.hasModemLines_; }
  OutputLines foundOutputLines() const override { return found_; }
  ModemLines modemLines() override {
    std::lock_guard lock(d_.mutex_);
    if (!d_.hasModemLines_) return {true, true, true};
    return d_.lines_;
  }
  std::optional<ErrorCounts> errorCounts() override {
    std::lock_guard lock(d_.mutex_);
    return d_.counts_;
  }

  IoResult readNow(unsigned char* buffer, std::size_t size) override {
    std::lock_guard lock(d_.mutex_);
    ++d_.looks_;
    // Once the device has vanished, even bytes still pending are not delivered. Otherwise a read
    // with nothing pending is ok with 0 bytes, and reading 2 of 3 pending bytes leaves 1 for the
    // next call.
    if (d_.vanished_) return {IoStatus::vanished, 0};
    const std::size_t n = std::min(size, d_.pending_.size());
    for (std::size_t i = 0; i < n; ++i) buffer[i] = static_cast<unsigned char>(d_.pending_[i]);
    d_.pending_.erase(0, n);
    return {IoStatus::ok, n};
  }

  // Like a driver's poll, and also woken by a new overrun count so that tests need not send a
  // character after it.
  WaitEnd waitUntilReadable(std::span<const int> wakeFds, WaitTime timeout) override {
    std::vector<pollfd> fds{{d_.readerPipe_[0], POLLIN, 0}};
    for (const int fd : wakeFds) fds.push_back({fd, POLLIN, 0});
    const auto start = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(d_.mutex_);
      ++d_.waits_;
    }
    while (true) {
      {
        std::lock_guard lock(d_.mutex_);
        char drop[64];
        // The pipe is emptied under the lock that changed() is called under, before the state is
        // looked at. A change made after the unlock therefore leaves a byte that ends the poll at
        // once, and no wake-up is lost.
        while (::read(d_.readerPipe_[0], drop, sizeof drop) > 0) {
        }
        // Compared with the count at the last look, so several overruns in between end one wait
        // only.
        const bool overrun = d_.counts_.overrun != d_.overrunsSeen_;
        d_.overrunsSeen_ = d_.counts_.overrun;
        if (d_.interrupted_) return WaitEnd::interrupted;
        // The radio is asked only when nothing is pending. An empty answer leaves pending_ empty
        // and the reader goes to sleep; no answer at all makes the device vanish.
        if (d_.pending_.empty() && d_.answer_ && !d_.vanished_) {
          if (auto answer = d_.answer_(d_.written_)) {
            d_.pending_ += *answer;
          } else {
            d_.vanished_ = true;
            d_.changed();
          }
        }
        if (d_.vanished_) return WaitEnd::vanished;
        if (!d_.pending_.empty() || overrun) return WaitEnd::readable;
        d_.readerWaiting_ = true;
      }
      WaitTime wait;
      // Counted from the start of the call, so wake-ups do not prolong it: woken 30 ms into a 100
      // ms timeout, the next poll gets 70 ms.
      if (timeout) wait = *timeout - (std::chrono::steady_clock::now() - start);
      const int n = pollFor(fds.data(), fds.size(), wait);
      setReaderWaiting(false);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) return WaitEnd::timedOut;
      if (n < 0) return WaitEnd::vanished;
      if (fds[0].revents != 0) continue;  // the device changed: look again
      return WaitEnd::woken;
    }
  }

  IoResult writeSome(const unsigned char* bytes, std::size_t size) override {
    std::unique_lock lock(d_.mutex_);
    // Set before the notify, so that writerHeld() waiting on the same condition variable sees it.
    // The wait then gives up the lock until the hold ends, an interrupt comes or the device
    // vanishes.
    d_.writerWaiting_ = d_.writesHeld_;
    d_.changed_.notify_all();
    d_.changed_.wait(lock, [&] { return d_.interrupted_ || d_.vanished_ || !d_.writesHeld_; });
    d_.writerWaiting_ = false;
    if (d_.interrupted_) return {IoStatus::interrupted, 0};
    if (d_.vanished_) return {IoStatus::vanished, 0};
    d_.written_.append(reinterpret_cast<const char*>(bytes), size);
    wroteSome();
    return {IoStatus::ok, size};
  }

  IoResult writeNow(const unsigned char* bytes, std::size_t size) override {
    std::lock_guard lock(d_.mutex_);
    if (d_.vanished_) return {IoStatus::vanished, 0};
    // While writes are held this takes nothing and says so with 0 bytes, where writeSome() would
    // wait.
    if (d_.writesHeld_) return {IoStatus::ok, 0};
    d_.written_.append(reinterpret_cast<const char*>(bytes), size);
    wroteSome();
    return {IoStatus::ok, size};
  }

  void waitUntilSent() override {}

  void interrupt() override {
    std::lock_guard lock(d_.mutex_);
    d_.interrupted_ = true;
    d_.changed();
  }

 private:
  void setReaderWaiting(bool waiting) {
    std::lock_guard lock(d_.mutex_);
    d_.readerWaiting_ = waiting;
  }
  // Under the device's lock: a waiting reader looks again when the radio answers writes.
  void wroteSome() {
    // A reader that is not asleep asks the radio itself at its next wait, so then only
    // waitWritten() needs waking.
    if (d_.answer_ && d_.readerWaiting_) {
      d_.changed();
    } else {
      d_.changed_.notify_all();
    }
  }
  void record(const char* event) {
    std::lock_guard lock(d_.mutex_);
    d_.events_.push_back(event);
  }
  // Must outlive the port, whose destructor still records an event in it.
  FakeSerialDevice& d_;
  OutputLines found_;
};

FakeSerialDevice::FakeSerialDevice(bool hasModemLines) : hasModemLines_(hasModemLines) {
  // Non-blocking, so that the reader's emptying loop ends when the pipe is empty and changed()
  // cannot block on a full one while holding the mutex.
  if (pipe2(readerPipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "no pipe for the reader");
  }
}

FakeSerialDevice::~FakeSerialDevice() {
  for (const int fd : readerPipe_) {
    if (fd >= 0) ::close(fd);
  }
}

void FakeSerialDevice::changed() {
  changed_.notify_all();
  const char wake = 1;
  while (::write(readerPipe_[1], &wake, 1) < 0 && errno == EINTR) {
  }
}

bool FakeSerialDevice::readerWaiting() {
  std::lock_guard lock(mutex_);
  return readerWaiting_;
}

int FakeSerialDevice::waits() {
  std::lock_guard lock(mutex_);
  return waits_;
}

int FakeSerialDevice::looks() {
  std::lock_guard lock(mutex_);
  return looks_;
}

void FakeSerialDevice::setCts(bool on) {
  std::lock_guard lock(mutex_);
  lines_.cts = on;
}

void FakeSerialDevice::setDsr(bool on) {
  std::lock_guard lock(mutex_);
  lines_.dsr = on;
}

void FakeSerialDevice::setCd(bool on) {
  std::lock_guard lock(mutex_);
  lines_.cd = on;
}

void FakeSerialDevice::setOutputs(bool dtr, bool rts) {
  std::lock_guard lock(mutex_);
  dtr_ = dtr;
  rts_ = rts;
}

void FakeSerialDevice::arrive(const std::string& raw) {
  std::lock_guard lock(mutex_);
  pending_ += raw;
  changed();
}

void FakeSerialDevice::countOverrun() {
  std::lock_guard lock(mutex_);
  ++counts_.overrun;
  changed();
}

void FakeSerialDevice::vanish() {
  std::lock_guard lock(mutex_);
  vanished_ = true;
  changed();
}

void FakeSerialDevice::holdWrites(bool held) {
  std::lock_guard lock(mutex_);
  writesHeld_ = held;
  changed_.notify_all();
}

void FakeSerialDevice::answerWhenQuiet(
    std::function<std::optional<std::string>(const std::string&)> next) {
  std::lock_guard lock(mutex_);
  // Wakes nobody: a reader already asleep first asks the radio after the next write or other
  // change.
  answer_ = std::move(next);
}

std::string FakeSerialDevice::waitWritten(std::size_t count, int timeoutMs) {
  std::unique_lock lock(mutex_);
  // The count is the total since the device was made, as written_ is not cleared: after 4 bytes,
  // waiting for 3 more takes a count of 7. On a timeout the shorter text is returned.
  changed_.wait_for(lock, ms(timeoutMs), [&] { return written_.size() >= count; });
  return written_;
}

bool FakeSerialDevice::writerHeld(int timeoutMs) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, ms(timeoutMs), [&] { return writerWaiting_; });
}

std::string FakeSerialDevice::written() {
  std::lock_guard lock(mutex_);
  return written_;
}

std::vector<std::string> FakeSerialDevice::events() {
  std::lock_guard lock(mutex_);
  return events_;
}

bool FakeSerialDevice::dtr() {
  std::lock_guard lock(mutex_);
  return dtr_;
}

bool FakeSerialDevice::rts() {
  std::lock_guard lock(mutex_);
  return rts_;
}

std::unique_ptr<SerialPort> FakeSerialDevices::openPort(int port) {
  if (port != 1 || !present_) return nullptr;
  return std::make_unique<FakeSerialPort>(device_);
}

namespace {
constexpr std::chrono::milliseconds kTick(55);
}  // namespace

// Starts at 1000 ticks of 55 ms, so ticks() first gives 1000.
FakeTickClock::FakeTickClock() : elapsed_(kTick * 1000) {
  if (pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
}

FakeTickClock::~FakeTickClock() {
  for (const int fd : pipe_) close(fd);
}

std::uint32_t FakeTickClock::ticks() {
  std::lock_guard lock(mutex_);
  return static_cast<std::uint32_t>(elapsed_ / kTick);
}

void FakeTickClock::rest() {
  std::lock_guard lock(mutex_);
  // Goes to the next tick boundary, not a full tick further: from 55020 ms, 55020 / 55 gives 1000,
  // and 1001 * 55 is 55055 ms. On a boundary it moves one whole tick.
  elapsed_ = (elapsed_ / kTick + 1) * kTick;
  moved();
}

TickClock::TimePoint FakeTickClock::now() {
  std::lock_guard lock(mutex_);
  return nowLocked();
}

TickClock::TimePoint FakeTickClock::nowLocked() {
  // What the wake-up descriptor held is told by the time read now.
  char drop[64];
  while (::read(pipe_[0], drop, sizeof drop) > 0) {
  }
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(elapsed_));
}

WaitTime FakeTickClock::timeLeft(TimePoint deadline) {
  if (now() >= deadline) return std::chrono::nanoseconds::zero();
  // No limit, because real time passing does not bring the deadline nearer; the waiter has to poll
  // wakeFd() and ask again when it wakes.
  return std::nullopt;
}

void FakeTickClock::sleepUntil(TimePoint until, std::span<const int> wakeFds) {
  std::vector<pollfd> set;
  for (const int fd : wakeFds) set.push_back({fd, POLLIN, 0});
  // The clock's own pipe is added after this count, so a move of the time is not mistaken for a
  // caller's wake-up.
  const std::size_t callers = set.size();
  set.push_back({pipe_[0], POLLIN, 0});
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (nowLocked() >= until) break;
      if (!sleepsWait_) {
        // A caller's descriptor that is already readable ends the sleep before the time is moved.
        if (callers > 0 && poll(set.data(), callers, 0) > 0) return;
        elapsed_ = std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch());
        break;
      }
      sleeping_ = true;
    }
    const int n = poll(set.data(), set.size(), -1);
    bool woken = false;
    for (std::size_t i = 0; i < callers; ++i) woken = woken || (set[i].revents != 0);
    // Anything else, a move of the time or a signal, goes round again to compare the time with the
    // deadline.
    if (woken || (n < 0 && errno != EINTR)) break;
  }
  std::lock_guard lock(mutex_);
  sleeping_ = false;
}

void FakeTickClock::advance(std::chrono::nanoseconds time) {
  std::lock_guard lock(mutex_);
  elapsed_ += time;
  moved();
}

void FakeTickClock::sleepsWaitForTime(bool wait) {
  std::lock_guard lock(mutex_);
  sleepsWait_ = wait;
  // Makes a sleep under way look again; with waiting turned off it can then move the time on
  // itself.
  moved();
}

bool FakeTickClock::sleeping() {
  std::lock_guard lock(mutex_);
  return sleeping_;
}

void FakeTickClock::moved() {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(pipe_[1], &byte, 1);  // a full pipe wakes anyway
}

}  // namespace dorvane::testing
