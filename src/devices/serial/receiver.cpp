// SPDX-License-Identifier: GPL-3.0-or-later
// The receiving side. It rests on the driver's own buffering: arriving characters wait in the
// host's driver until a receive takes them in, moving everything the driver holds into the
// buffer. Since nothing leaves the buffer between two receives, the characters beyond
// receiveBufferSize in all are exactly those that arrived while it was full: they are dropped
// and set overflowed. Line errors and a vanished device are found in the same step, so they
// come before the characters still waiting. A waiting receive sleeps in the driver's poll,
// together with the caller's wake-up descriptors.
#include "devices/serial/receiver.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "devices/serial/wait_time.h"
#include "devices/text/run_error.h"

namespace dorvane {

namespace {

std::vector<pollfd> readableSet(std::span<const int> fds) {
  std::vector<pollfd> set;
  for (const int fd : fds) set.push_back({fd, POLLIN, 0});
  return set;
}

bool anyReadable(std::span<const int> fds) {
  if (fds.empty()) return false;
  std::vector<pollfd> set = readableSet(fds);
  return pollFor(set.data(), set.size(), std::chrono::nanoseconds::zero()) > 0;
}

}  // namespace

Receiver::Receiver(TickClock& clock, std::function<void()> deviceVanished)
    : clock_(clock), deviceVanished_(std::move(deviceVanished)) {}

void Receiver::reserve(const LineSettings& settings) {
  buffer_.reserve(settings.receiveBufferSize);
  decoder_ = ParmrkDecoder();
  decoded_.clear();
  decoded_.reserve(512);
  overflowed_ = false;
  lineError_ = false;
  goneReported_ = false;
  goneNow_ = false;
  fault_.reset();
  speed_ = settings.speed;
  expected_ = 0;
  ahead_ = false;
  sleepAhead_ = false;
  aheadSkips_ = 0;
  lastArrival_ = 0;
  characterTime_ = std::chrono::nanoseconds(1'000'000'000LL * characterBits(settings) /
                                            static_cast<long long>(settings.speed));
}

void Receiver::release() {
  buffer_.release();
  port_ = nullptr;
}

void Receiver::start(SerialPort& port) {
  port_ = &port;
  counted_ = port.errorCounts();
}

void Receiver::catchUp() {
  if (buffer_.empty() || goneReported_) return;
  // What reaches the driver within a character time of the last look is taken in at the next
  // one, as a UART's FIFO holds a character back that long: a damaged character still comes
  // before every character handed out a character time or more after it arrived. A reply taken
  // in together is handed out well within a character time, without a look before each.
  if (clock_.now() - tookInAt_ < characterTime_) return;
  takeIn();
}

void Receiver::deviceGone() {
  if (goneReported_) return;
  goneReported_ = true;
  goneNow_ = true;
  lineError_ = true;
}

void Receiver::damaged(DeviceFailure::Fault fault) {
  lineError_ = true;
  if (!fault_) fault_ = fault;
}

void Receiver::reportPendingError() {
  if (lineError_) {
    DeviceFailure failure;
    failure.kind = goneNow_ ? DeviceFailure::Kind::vanished : DeviceFailure::Kind::lineError;
    failure.fault = fault_.value_or(DeviceFailure::Fault::framing);
    failure.speed = speed_;
    lineError_ = false;
    overflowed_ = false;
    goneNow_ = false;
    fault_.reset();
    throw RunError(kDeviceIoError, std::move(failure));
  }
  if (overflowed_) {
    overflowed_ = false;
    throw RunError(kCommunicationBufferOverflow);
  }
}

void Receiver::expectChars(std::size_t count, bool ahead) {
  expected_ = count;
  ahead_ = ahead && count > 0;
  sleepAhead_ = ahead_ && aheadSkips_ == 0;
  if (ahead_ && aheadSkips_ > 0) --aheadSkips_;
}

std::optional<unsigned char> Receiver::take() {
  if (buffer_.empty()) return std::nullopt;
  if (expected_ > 0) --expected_;
  ahead_ = false;  // what is handed out now begins the reply expected
  return buffer_.pop();
}

bool Receiver::waitForArrival(ReceiveWait& wait) {
  if (goneReported_) {
    // Nothing will arrive from a device that is gone: only a wake-up or the deadline end the
    // wait, like any wait for a character that does not come.
    sleepForWake(wait);
    return false;
  }
  // An error the driver counted without a character to show for it comes before the wait.
  lookAtErrorCounts();
  if (lineError_) return true;
  if (!wait.slept && sleepWhileArriving(wait)) {
    wait.slept = true;
    // What came during the sleep came as it arrived, however much it is: the line still hands
    // characters over as they come.
    takeIn(false);
    // A reply announced ahead that has not begun by the time it could have ended comes after a
    // processing time of the radio's: the next few are waited for at the device, which wakes
    // once at their first character rather than once more before it.
    if (ahead_ && buffer_.empty() && clock_.now() >= aheadEnd_) aheadSkips_ = kAheadSkips;
    return true;
  }
  WaitEnd end;
  do {
    end = port_->waitUntilReadable(wakeSet(wait), waitTime(wait.deadline));
  } while (end == WaitEnd::woken && !waitOver(wait));
  switch (end) {
    case WaitEnd::readable:
      takeIn();
      return true;
    case WaitEnd::woken:
    case WaitEnd::timedOut:
      return false;
    case WaitEnd::interrupted:
    case WaitEnd::vanished:
      break;
  }
  lookAtErrorCounts();
  deviceVanished_();
  return true;
}

void Receiver::takeIn(bool countArrival) {
  unsigned char raw[512];
  IoResult r;
  std::size_t total = 0;
  do {
    r = port_->readNow(raw, sizeof raw);
    if (r.status != IoStatus::ok) break;
    absorb(raw, r.count);
    total += r.count;
    // A short read emptied the driver.
  } while (r.count == sizeof raw);
  tookInAt_ = clock_.now();
  if (total > 0 && countArrival) lastArrival_ = total;
  lookAtErrorCounts();
  if (r.status != IoStatus::ok) deviceVanished_();
}

void Receiver::absorb(const unsigned char* raw, std::size_t count) {
  decoded_.clear();
  decoder_.decode(raw, count, decoded_);
  for (const ReceivedChar& c : decoded_) {
    // A damaged NUL is what a break looks like; the driver's counts, where it keeps them, tell
    // the two apart.
    if (c.damaged) {
      damaged(c.value == 0 ? DeviceFailure::Fault::brk : DeviceFailure::Fault::framing);
    }
    if (buffer_.full()) {
      overflowed_ = true;
    } else {
      buffer_.push(c.value);
    }
  }
}

void Receiver::lookAtErrorCounts() {
  if (!counted_) return;
  if (const auto now = port_->errorCounts()) {
    if (now->frame > counted_->frame || now->overrun > counted_->overrun ||
        now->brk > counted_->brk) {
      // The counts name the damage more surely than a mark does.
      if (!goneNow_) fault_.reset();
      if (now->frame > counted_->frame) damaged(DeviceFailure::Fault::framing);
      if (now->brk > counted_->brk) damaged(DeviceFailure::Fault::brk);
      if (now->overrun > counted_->overrun) damaged(DeviceFailure::Fault::overrun);
    }
    counted_ = now;
  }
}

bool Receiver::sleepWhileArriving(const ReceiveWait& wait) {
  // A line that brought up to three characters at once hands them over as they come (a paced
  // sender a little late brings two or three); a UART's FIFO (4, 8 or 14 at a time), a USB
  // adapter's packets or an unpaced peer bring more and wake the caller less often anyway.
  constexpr std::size_t kAsTheyCome = 3;
  if (expected_ < 3 || lastArrival_ == 0 || lastArrival_ > kAsTheyCome) return false;
  if (ahead_ && !sleepAhead_) return false;
  // The characters come back to back after the last one taken in, which ended no later than
  // tookInAt_: the last expected one has ended by the moment slept to, so one wake-up takes in
  // the rest. It is handed out late by no more than the last one taken in was: the time between
  // its arrival and tookInAt_ (a wake-up's latency). A sender slower than the line leaves some
  // still to come, which the waits after take in as they arrive.
  auto until = tookInAt_ + characterTime_ * static_cast<long>(expected_);
  aheadEnd_ = until;
  if (wait.deadline) until = std::min(until, *wait.deadline);
  if (clock_.now() >= until) return false;
  clock_.sleepUntil(until, wait.wakeFds);
  return true;
}

WaitTime Receiver::waitTime(const Deadline& deadline) {
  return deadline ? clock_.timeLeft(*deadline) : std::nullopt;
}

std::span<const int> Receiver::wakeSet(const ReceiveWait& wait) {
  const int clockFd = clock_.wakeFd();
  if (clockFd < 0 || !wait.deadline) return wait.wakeFds;
  wakeSet_.assign(wait.wakeFds.begin(), wait.wakeFds.end());
  wakeSet_.push_back(clockFd);
  return wakeSet_;
}

bool Receiver::waitOver(const ReceiveWait& wait) {
  if (clock_.wakeFd() < 0 || !wait.deadline) return true;
  return clock_.now() >= *wait.deadline || anyReadable(wait.wakeFds);
}

void Receiver::sleepForWake(const ReceiveWait& wait) {
  while (true) {
    std::vector<pollfd> set = readableSet(wakeSet(wait));
    const int n = pollFor(set.data(), set.size(), waitTime(wait.deadline));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || waitOver(wait)) return;
  }
}

}  // namespace dorvane
