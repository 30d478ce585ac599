// TermiosPort: a serial device through termios, with a wake-up pipe so that waiting reads and
// writes can be ended when the line closes, and the device's own settings put back at the end.
#include "devices/serial/termios_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "devices/serial/open_failure.h"
#include "devices/serial/termios_speed.h"
#include "devices/text/run_error.h"

#ifdef __linux__
#include <linux/serial.h>
#endif

namespace dorvane {

namespace {

tcflag_t sizeFlag(int dataBits) {
  switch (dataBits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

// ENOTTY and EINVAL from a modem-line request: the device has no such lines.
bool noModemLines(int error) {
  return error == ENOTTY || error == EINVAL;
}

// Whole milliseconds until deadline, rounded up; 0 once it has passed.
int msUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= left.zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

[[noreturn]] void unavailable(DeviceFailure failure) {
  throw RunError(kDeviceUnavailable, std::move(failure));
}

// The OS refused a request on the device with errno.
[[noreturn]] void refused() {
  DeviceFailure failure;
  failure.osError = errno;
  unavailable(std::move(failure));
}

[[noreturn]] void settingsRefused(DeviceFailure::Kind kind, unsigned speed) {
  DeviceFailure failure;
  failure.kind = kind;
  failure.speed = speed;
  unavailable(std::move(failure));
}

}  // namespace

std::unique_ptr<TermiosPort> TermiosPort::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) unavailable(openFailure(path, errno));
  // Closes the device, then raises error 68 with why.
  auto fail = [fd, &path](DeviceFailure failure) {
    ::close(fd);
    failure.device = path;
    unavailable(std::move(failure));
  };
  auto osError = [] {
    DeviceFailure failure;
    failure.osError = errno;
    return failure;
  };
  termios found{};
  if (tcgetattr(fd, &found) != 0) {
    DeviceFailure failure;
    failure.kind = DeviceFailure::Kind::notSerial;
    fail(std::move(failure));
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) fail(osError());
    ::close(fd);
    unavailable(heldFailure(path));
  }
  int lines = 0;
  bool hasLines = true;
  if (ioctl(fd, TIOCMGET, &lines) != 0) {
    if (!noModemLines(errno)) fail(osError());
    hasLines = false;
  }
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) fail(osError());
  std::unique_ptr<TermiosPort> port(new TermiosPort(fd, wake[0], wake[1], hasLines, found));
  // Opening a serial device raises DTR and RTS by itself; RTS waits until the line is set up.
  port->setRts(false);
  return port;
}

TermiosPort::TermiosPort(int fd, int wakeRead, int wakeWrite, bool hasModemLines,
                         const termios& found)
    : fd_(fd),
      wakeRead_(wakeRead),
      wakeWrite_(wakeWrite),
      hasModemLines_(hasModemLines),
      found_(found) {}

TermiosPort::~TermiosPort() {
  // The device goes back to the settings it had before it was opened, for the next program.
  tcsetattr(fd_, TCSANOW, &found_);
  ::close(fd_);  // also gives up the lock
  ::close(wakeRead_);
  ::close(wakeWrite_);
}

void TermiosPort::configure(const LineSettings& settings) {
  const std::optional<speed_t> code = termiosSpeed(settings.speed);
  if (!code) settingsRefused(DeviceFailure::Kind::speedRefused, settings.speed);
  const speed_t speed = *code;
  termios t{};
  if (tcgetattr(fd_, &t) != 0) refused();
  // Raw 8-bit input with framing errors and breaks marked in-band; no flow control.
  t.c_iflag = INPCK | PARMRK;
  t.c_oflag = 0;
  t.c_lflag = 0;
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  t.c_cflag |= sizeFlag(settings.dataBits) | CLOCAL | CREAD;
  if (settings.parity == 'E' || settings.parity == 'O') t.c_cflag |= PARENB;
  if (settings.parity == 'O') t.c_cflag |= PARODD;
  if (settings.stopBits == 2) t.c_cflag |= CSTOPB;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (cfsetispeed(&t, speed) != 0 || cfsetospeed(&t, speed) != 0) {
    settingsRefused(DeviceFailure::Kind::speedRefused, settings.speed);
  }
  if (tcsetattr(fd_, TCSANOW, &t) != 0) refused();

  // The device may have taken only part of it.
  termios got{};
  if (tcgetattr(fd_, &got) != 0) refused();
  if (cfgetospeed(&got) != speed)
    settingsRefused(DeviceFailure::Kind::speedRefused, settings.speed);
  const tcflag_t frame = CSIZE | PARENB | PARODD | CSTOPB | CLOCAL | CREAD;
  if ((got.c_cflag & frame) != (t.c_cflag & frame) ||
      (got.c_iflag & (INPCK | PARMRK | ISTRIP | IGNPAR | IGNBRK | BRKINT | IXON | IXOFF)) !=
          (INPCK | PARMRK) ||
      (got.c_lflag & (ICANON | ECHO | ISIG)) != 0 || (got.c_oflag & OPOST) != 0) {
    settingsRefused(DeviceFailure::Kind::settingsRefused, settings.speed);
  }

  const std::uint32_t bitMs = static_cast<std::uint32_t>(characterBits(settings)) * 1000;
  charTimeMs_ = std::max<int>(1, static_cast<int>((bitMs + settings.speed - 1) / settings.speed));
}

void TermiosPort::discardInput() {
  tcflush(fd_, TCIFLUSH);
}

void TermiosPort::discardOutput() {
  tcflush(fd_, TCOFLUSH);
}

void TermiosPort::setLine(int line, bool on) {
  if (!hasModemLines_) return;
  ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line);
}

void TermiosPort::setDtr(bool on) {
  setLine(TIOCM_DTR, on);
}

void TermiosPort::setRts(bool on) {
  setLine(TIOCM_RTS, on);
}

ModemLines TermiosPort::modemLines() {
  if (!hasModemLines_) return {true, true, true};
  int lines = 0;
  if (ioctl(fd_, TIOCMGET, &lines) != 0) return {};  // a device that stopped answering
  return {(lines & TIOCM_CTS) != 0, (lines & TIOCM_DSR) != 0, (lines & TIOCM_CD) != 0};
}

std::optional<ErrorCounts> TermiosPort::errorCounts() {
#ifdef TIOCGICOUNT
  serial_icounter_struct counts{};
  if (ioctl(fd_, TIOCGICOUNT, &counts) != 0) return std::nullopt;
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
      if (errno == EINTR) continue;
      return POLLERR;
    }
    if (fds[1].revents != 0) return -1;
    return fds[0].revents;
  }
}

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

WaitEnd TermiosPort::waitUntilReadable(std::span<const int> wakeFds, int timeoutMs) {
  pollSet_.assign({{fd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}});
  for (const int fd : wakeFds) pollSet_.push_back({fd, POLLIN, 0});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int wait = timeoutMs;
  while (true) {
    const int n = poll(pollSet_.data(), pollSet_.size(), wait);
    if (n < 0 && errno == EINTR) {
      if (timeoutMs >= 0) wait = msUntil(deadline);
      continue;
    }
    if (n < 0) return WaitEnd::vanished;
    if (n == 0) return WaitEnd::timedOut;
    if (pollSet_[1].revents != 0) return WaitEnd::interrupted;
    const short device = pollSet_[0].revents;
    if ((device & POLLIN) != 0) return WaitEnd::readable;
    if ((device & (POLLHUP | POLLERR | POLLNVAL)) != 0) return WaitEnd::vanished;
    return WaitEnd::woken;
  }
}

IoResult TermiosPort::writeSome(const unsigned char* bytes, std::size_t size) {
  while (true) {
    const ssize_t n = ::write(fd_, bytes, size);
    if (n >= 0) return {IoStatus::ok, static_cast<std::size_t>(n)};
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return {IoStatus::vanished, 0};
    const int revents = waitFor(POLLOUT, -1);
    if (revents < 0) return {IoStatus::interrupted, 0};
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
