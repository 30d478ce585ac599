// SPDX-License-Identifier: GPL-3.0-or-later
// TermiosDevice: opening a terminal device for a serial line, its raw settings with their
// read-back, and the found settings put back at the end.
#include "devices/serial/termios_device.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "devices/serial/open_failure.h"
#include "devices/serial/termios_speed.h"
#include "devices/text/run_error.h"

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

[[noreturn]] void unavailable(DeviceFailure failure) {
  throw RunError(kDeviceUnavailable, std::move(failure));
}

DeviceFailure osFailure(int error) {
  DeviceFailure failure;
  failure.osError = error;
  return failure;
}

[[noreturn]] void settingsRefused(DeviceFailure::Kind kind, unsigned speed) {
  DeviceFailure failure;
  failure.kind = kind;
  failure.speed = speed;
  unavailable(std::move(failure));
}

// The frame bits that the raw settings decide; the driver owns the rest of c_cflag.
constexpr tcflag_t kFrameFlags =
    CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CLOCAL | CREAD | CRTSCTS;

// Sets fd's frame and speed on t and, with raw, the raw settings too; then reads back every
// setting it decides.
void applySettings(int fd, const LineSettings& line, bool raw, bool markDamaged) {
  const std::optional<speed_t> code = termiosSpeed(line.speed);
  if (!code) settingsRefused(DeviceFailure::Kind::speedRefused, line.speed);
  termios t{};
  if (tcgetattr(fd, &t) != 0) unavailable(osFailure(errno));
  if (raw) {
    t.c_iflag = markDamaged ? INPCK | PARMRK : 0;
    t.c_oflag = 0;
    t.c_lflag = 0;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
  }
  t.c_cflag &= ~kFrameFlags;
  t.c_cflag |= sizeFlag(line.dataBits) | CLOCAL | CREAD;
  if (line.parity == 'E' || line.parity == 'O') t.c_cflag |= PARENB;
  if (line.parity == 'O') t.c_cflag |= PARODD;
  if (line.stopBits == 2) t.c_cflag |= CSTOPB;
  if (cfsetispeed(&t, *code) != 0 || cfsetospeed(&t, *code) != 0) {
    settingsRefused(DeviceFailure::Kind::speedRefused, line.speed);
  }
  if (tcsetattr(fd, TCSANOW, &t) != 0) unavailable(osFailure(errno));

  // tcsetattr succeeds when the device took any part of it.
  termios got{};
  if (tcgetattr(fd, &got) != 0) unavailable(osFailure(errno));
  if (cfgetospeed(&got) != *code || cfgetispeed(&got) != *code) {
    settingsRefused(DeviceFailure::Kind::speedRefused, line.speed);
  }
  const bool frameTaken = (got.c_cflag & kFrameFlags) == (t.c_cflag & kFrameFlags);
  const bool rawTaken = got.c_iflag == t.c_iflag && got.c_oflag == t.c_oflag &&
                        got.c_lflag == t.c_lflag && got.c_cc[VMIN] == t.c_cc[VMIN] &&
                        got.c_cc[VTIME] == t.c_cc[VTIME];
  if (!frameTaken || (raw && !rawTaken)) {
    settingsRefused(DeviceFailure::Kind::settingsRefused, line.speed);
  }
}

// The devices open now and the settings they had, for restoreFoundSettingsNow: a slot's
// settings are written before its fd is published, and its fd taken back before the device is
// closed.
struct FoundSlot {
  std::atomic<int> fd{-1};
  termios found{};
};
FoundSlot gFound[4];

// What a signal handler sends before the settings go back; its length is published last.
char gLastWords[15];
std::atomic<int> gLastWordsLength{0};

int armSlot(int fd, const termios& found) {
  for (int slot = 0; slot < static_cast<int>(std::size(gFound)); ++slot) {
    int expected = -1;
    // Claimed with an fd no device has, published with its own once the settings are in.
    if (gFound[slot].fd.compare_exchange_strong(expected, -2)) {
      gFound[slot].found = found;
      gFound[slot].fd.store(fd);
      return slot;
    }
  }
  return -1;  // more devices open than slots: this one is put back only by its destructor
}

extern "C" void onStopSignal(int signalNumber) {
  const int savedErrno = errno;
  restoreFoundSettingsNow();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signalNumber, &fallback, nullptr);
  raise(signalNumber);  // delivered with the default action once this handler returns
  errno = savedErrno;
}

}  // namespace

void restoreFoundSettingsNow() noexcept {
  const int words = gLastWordsLength.exchange(0);
  for (FoundSlot& slot : gFound) {
    const int fd = slot.fd.load();
    if (fd < 0) continue;
    if (words > 0) {
      [[maybe_unused]] const ssize_t written = ::write(fd, gLastWords, static_cast<size_t>(words));
    }
    tcsetattr(fd, TCSAFLUSH, &slot.found);  // once what was written has gone
  }
}

void setLastWords(std::string_view bytes) noexcept {
  gLastWordsLength.store(0);
  const std::size_t length = std::min(bytes.size(), sizeof gLastWords);
  std::copy_n(bytes.data(), length, gLastWords);
  gLastWordsLength.store(static_cast<int>(length));
}

void restoreFoundSettingsOnStopSignals() {
  for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    struct sigaction previous {};
    if (sigaction(signalNumber, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
  }
}

void setRawSettings(int fd, const LineSettings& line, bool markDamaged) {
  applySettings(fd, line, true, markDamaged);
}

void setFrameSettings(int fd, const LineSettings& line) {
  applySettings(fd, line, false, false);
}

TermiosDevice TermiosDevice::open(const std::string& path) {
  // Opening alone raises DTR and RTS: a serial device that another program uses is not opened.
  if (const std::optional<DeviceHolder> user = serialDeviceUser(path)) {
    DeviceFailure failure;
    failure.kind = DeviceFailure::Kind::inUse;
    failure.device = path;
    failure.holderPid = user->pid;
    failure.holderName = user->name;
    unavailable(std::move(failure));
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    DeviceFailure failure = openFailure(path, error);
    failure.osError = error;
    unavailable(std::move(failure));
  }
  // Closes the device, then raises error 68 with why.
  auto fail = [fd, &path](DeviceFailure failure) {
    ::close(fd);
    failure.device = path;
    unavailable(std::move(failure));
  };
  termios found{};
  if (tcgetattr(fd, &found) != 0) {
    DeviceFailure failure = osFailure(errno);
    failure.kind = DeviceFailure::Kind::notSerial;
    fail(std::move(failure));
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) fail(osFailure(errno));
    fail(heldFailure(path));
  }
  int lines = 0;
  bool hasLines = true;
  if (ioctl(fd, TIOCMGET, &lines) != 0) {
    if (!noModemLines(errno)) fail(osFailure(errno));
    hasLines = false;
    lines = 0;
  }
  return TermiosDevice(fd, found, hasLines, lines);
}

TermiosDevice::TermiosDevice(int fd, const termios& found, bool hasModemLines, int foundModemLines)
    : fd_(fd),
      slot_(armSlot(fd, found)),
      found_(found),
      hasModemLines_(hasModemLines),
      foundModemLines_(foundModemLines) {}

TermiosDevice::TermiosDevice(TermiosDevice&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      slot_(std::exchange(other.slot_, -1)),
      found_(other.found_),
      hasModemLines_(other.hasModemLines_),
      foundModemLines_(other.foundModemLines_) {}

TermiosDevice::~TermiosDevice() {
  if (fd_ < 0) return;
  // The device goes back to the settings it had before it was opened, for the next program,
  // once what was written has gone; what has come in and was not read is dropped first, so
  // that settings with echo on send none of it back.
  tcsetattr(fd_, TCSAFLUSH, &found_);
  if (slot_ >= 0) gFound[slot_].fd.store(-1);
  ::close(fd_);
}

void TermiosDevice::setOutputLines(int lines, bool on) {
  if (!hasModemLines_) return;
  ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &lines);
}

}  // namespace dorvane
