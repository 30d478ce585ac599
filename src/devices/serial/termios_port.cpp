// SPDX-License-Identifier: GPL-3.0-or-later
// TermiosPort: a serial device through termios, with a wake-up pipe so that waiting reads and
// writes can be ended when the line closes, and the device's own settings put back at the end.
#include "devices/serial/termios_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "devices/serial/wait_time.h"
#include "devices/text/run_error.h"

#ifdef __linux__
#include <linux/serial.h>
#endif

namespace dorvane {

// Moves bytes through a non-blocking device descriptor, with a pipe beside it for ending waits.
// read and write return at once; a caller that has to wait does so in poll, which watches the
// device and the pipe's read end together, so one byte from interrupt() ends a wait in another
// thread. That byte is not read out again, so later waits end at once too. Settings and output
// lines go through device_, which also owns the descriptor. configure() sets the character time
// that waitUntilSent() paces itself by; before it, that is 1 ms.
std::unique_ptr<TermiosPort> TermiosPort::open(const std::string& path) {
  TermiosDevice device = TermiosDevice::open(path);
  int wake[2];
  // Non-blocking so that interrupt() returns even when the pipe is full; a full pipe is already
  // readable, so no wake-up is lost.
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    DeviceFailure failure;
    failure.osError = errno;
    failure.device = path;
    // device goes out of scope with the throw, so its destructor puts the found settings back and
    // closes it.
    throw RunError(kDeviceUnavailable, std::move(failure));
  }
  std::unique_ptr<TermiosPort> port(new TermiosPort(std::move(device), wake[0], wake[1]));
  // Opening a serial device raises DTR and RTS by itself; RTS waits until the line is set up.
  port->setRts(false);
  return port;
}

// fd_ is read from device_ after the move, so device_ must stay declared before fd_ in the class.
TermiosPort::TermiosPort(TermiosDevice device, int wakeRead, int wakeWrite)
    : device_(std::move(device)), fd_(device_.fd()), wakeRead_(wakeRead), wakeWrite_(wakeWrite) {}

// No thread may still be waiting here, since its poll would be watching the pipe being closed.
TermiosPort::~TermiosPort() {
  // device_ puts the found settings back and closes the device after this.
  ::close(wakeRead_);
  ::close(wakeWrite_);
}

void TermiosPort::configure(const LineSettings& settings) {
  // Input is marked for damage, so what readNow() gives holds 0377 marks, with a data byte 255
  // doubled. A refusal throws here and leaves charTimeMs_ as it was.
  device_.setRaw(settings, true);
  const std::uint32_t bitMs = static_cast<std::uint32_t>(characterBits(settings)) * 1000;
  // Rounded up to whole milliseconds: 10 bits at 9600 bit/s give (10000 + 9599) / 9600 = 2.
  charTimeMs_ = std::max<int>(1, static_cast<int>((bitMs + settings.speed - 1) / settings.speed));
}

void TermiosPort::discardInput() {
  tcflush(fd_, TCIFLUSH);
}

void TermiosPort::discardOutput() {
  tcflush(fd_, TCOFLUSH);
}

void TermiosPort::setDtr(bool on) {
  device_.setOutputLines(TIOCM_DTR, on);
}

void TermiosPort::setRts(bool on) {
  device_.setOutputLines(TIOCM_RTS, on);
}

OutputLines TermiosPort::foundOutputLines() const {
  const int found = device_.foundModemLines();
  return {(found & TIOCM_DTR) != 0, (found & TIOCM_RTS) != 0};
}

ModemLines TermiosPort::modemLines() {
  // All on, so that a caller waiting for a line to come on is not held up by a device that has
  // none.
  if (!device_.hasModemLines()) return {true, true, true};
  int lines = 0;
  if (ioctl(fd_, TIOCMGET, &lines) != 0) return {};  // a device that stopped answering
  return {(lines & TIOCM_CTS) != 0, (lines & TIOCM_DSR) != 0, (lines & TIOCM_CD) != 0};
}

std::optional<ErrorCounts> TermiosPort::errorCounts() {
#ifdef TIOCGICOUNT
  serial_icounter_struct counts{};
  if (ioctl(fd_, TIOCGICOUNT, &counts) != 0) return std::nullopt;
  // Both kinds of overrun are lost characters and count as one figure: overrun 2 and buf_overrun 3
  // give 5.
  return ErrorCounts{
      static_cast<std::uint64_t>(counts.frame),
      static_cast<std::uint64_t>(counts.overrun) + static_cast<std::uint64_t>(counts.buf_overrun),
      static_cast<std::uint64_t>(counts.brk)};
#else
  return std::nullopt;
#endif
}

int TermiosPort::waitFor(short events, int timeoutMs) {
  while (true) {
    pollfd fds[2] = {{fd_, events, 0}, {wakeRead_, POLLIN, 0}};
    const int n = poll(fds, 2, timeoutMs);
    if (n < 0) {
      // Starts again with the full timeout, so signals can lengthen the wait.
      if (errno == EINTR) continue;
      // Reported as a device error, which writeSome() turns into vanished.
      return POLLERR;
    }
    if (fds[1].revents != 0) return -1;
    return fds[0].revents;
  }
}

// ok with a count of 0 means nothing is waiting. size must be above 0, because a read of 0 bytes
// returns 0 and would pass for a hang-up.
IoResult TermiosPort::readNow(unsigned char* buffer, std::size_t size) {
  while (true) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n > 0) return {IoStatus::ok, static_cast<std::size_t>(n)};
    // The device is non-blocking: nothing waiting is EAGAIN, so an end of file is a hang-up.
    if (n == 0) return {IoStatus::vanished, 0};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {IoStatus::ok, 0};
    return {IoStatus::vanished, 0};
  }
}

WaitEnd TermiosPort::waitUntilReadable(std::span<const int> wakeFds, WaitTime timeout) {
  // Places 0 and 1 are fixed, as the checks below read them by index; wakeFds follow.
  pollSet_.assign({{fd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}});
  for (const int fd : wakeFds) pollSet_.push_back({fd, POLLIN, 0});
  const auto start = std::chrono::steady_clock::now();
  WaitTime wait = timeout;
  while (true) {
    const int n = pollFor(pollSet_.data(), pollSet_.size(), wait);
    if (n < 0 && errno == EINTR) {
      // Measured from the start, so repeated signals do not stretch the limit; without a limit the
      // wait stays unlimited.
      if (timeout) wait = *timeout - (std::chrono::steady_clock::now() - start);
      continue;
    }
    if (n < 0) return WaitEnd::vanished;
    if (n == 0) return WaitEnd::timedOut;
    if (pollSet_[1].revents != 0) return WaitEnd::interrupted;
    const short device = pollSet_[0].revents;
    // Looked at before the hang-up, so that bytes received before it are still read.
    if ((device & POLLIN) != 0) return WaitEnd::readable;
    if ((device & (POLLHUP | POLLERR | POLLNVAL)) != 0) return WaitEnd::vanished;
    // Neither the device nor the pipe showed anything, so it was one of wakeFds.
    return WaitEnd::woken;
  }
}

IoResult TermiosPort::writeSome(const unsigned char* bytes, std::size_t size) {
  while (true) {
    const ssize_t n = ::write(fd_, bytes, size);
    if (n >= 0) return {IoStatus::ok, static_cast<std::size_t>(n)};
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return {IoStatus::vanished, 0};
    // No time limit: only room, trouble on the device or interrupt() ends this wait.
    const int revents = waitFor(POLLOUT, -1);
    if (revents < 0) return {IoStatus::interrupted, 0};
    // With POLLOUT set as well, the write is tried again and its own result decides.
    if ((revents & POLLOUT) == 0 && (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      return {IoStatus::vanished, 0};
    }
  }
}

IoResult TermiosPort::writeNow(const unsigned char* bytes, std::size_t size) {
  while (true) {
    const ssize_t n = ::write(fd_, bytes, size);
    if (n >= 0) return {IoStatus::ok, static_cast<std::size_t>(n)};
    if (errno == EINTR) continue;
    // The driver's queue is full: a count of 0, and the caller keeps the bytes.
    if (errno == EAGAIN) return {IoStatus::ok, 0};
    return {IoStatus::vanished, 0};
  }
}

void TermiosPort::waitUntilSent() {
  while (true) {
    int queued = 0;
    if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
    // Woken up, or the device reports trouble: nothing more to wait for.
    if (waitFor(0, charTimeMs_) != 0) return;
  }
}

void TermiosPort::interrupt() {
  const char wake = 1;
  while (::write(wakeWrite_, &wake, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace dorvane
