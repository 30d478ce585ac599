// SPDX-License-Identifier: GPL-3.0-or-later
// Relay: one poll loop over the pty, the radio's device and standard input; bytes are traced as
// they are taken in, before they are passed on.
#include "relay.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "control_input.h"
#include "devices/serial/termios_speed.h"
#include "devices/text/run_error.h"
#include "poll_wait.h"
#include "stop_signals.h"

namespace radio {

namespace {

constexpr std::size_t kBacklogLimit = 1 << 16;  // stop reading a side beyond this much unsent
// A pause this long ends a trace line that has no ";" (several character times at 1200 bit/s).
constexpr auto kPause = std::chrono::milliseconds(50);

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

void requireSpeed(unsigned baud) {
  if (!dorvane::termiosSpeed(baud)) {
    throw std::runtime_error("--relay: no serial speed of " + std::to_string(baud));
  }
}

// The radio's device, opened and set up raw in 8N2 at the speed.
dorvane::TermiosDevice openRadioDevice(const std::string& path, unsigned baud) {
  try {
    dorvane::TermiosDevice device = dorvane::TermiosDevice::open(path);
    dorvane::LineSettings frame;
    frame.speed = baud;
    frame.parity = 'N';
    frame.dataBits = 8;
    frame.stopBits = 2;  // as the radio's port
    try {
      device.setRaw(frame, false);
    } catch (const dorvane::RunError& error) {
      const dorvane::DeviceFailure* failure = error.failure();
      errno = failure != nullptr ? failure->osError : 0;
      fail("cannot set up " + path);
    }
    return device;
  } catch (const dorvane::RunError& error) {
    const dorvane::DeviceFailure* failure = error.failure();
    errno = failure != nullptr ? failure->osError : 0;
    if (failure != nullptr && failure->kind == dorvane::DeviceFailure::Kind::notSerial) {
      fail(path + " is not a serial device");
    }
    if (failure != nullptr && failure->kind == dorvane::DeviceFailure::Kind::inUse) {
      throw std::runtime_error(path + " is in use by " + failure->holderName + " (pid " +
                               std::to_string(failure->holderPid) + ")");
    }
    if (failure != nullptr && failure->kind == dorvane::DeviceFailure::Kind::heldByOther &&
        failure->osError == 0) {
      throw std::runtime_error(path + " is in use by another program");
    }
    fail("cannot open the radio's device " + path);
  }
}

}  // namespace

Relay::Relay(const RadioOptions& options)
    : options_(options),
      link_(options.baud),
      device_((requireSpeed(options.baud), openRadioDevice(options.relayDevice, options.baud))),
      fd_(device_.fd()) {
  // Interfaces powered or enabled by the control lines get them; a pty has none, which is fine.
  device_.setOutputLines(TIOCM_DTR | TIOCM_RTS, true);
  tcflush(fd_, TCIFLUSH);
  if (!options.linkPath.empty()) link_.makeLink(options.linkPath);
  trace_.open(options.logPath);
}

Relay::~Relay() {
  // device_ gives the radio's device its settings back after this.
  link_.removeLink();
}

void Relay::flush(Piece& piece) {
  if (piece.bytes.empty()) return;
  trace_.record(piece.firstAt, piece.tag, piece.bytes);
  piece.bytes.clear();
}

// Lines stay in the order of their first bytes: the other side's unfinished piece is written
// before this side's new bytes start one.
void Relay::trace(Piece& piece, Piece& other, std::string_view bytes, Clock::time_point now) {
  flush(other);
  piece.lastAt = now;
  while (!bytes.empty()) {
    if (piece.bytes.empty()) piece.firstAt = now;
    const std::size_t end = bytes.find(';');
    const std::size_t take = end == std::string_view::npos ? bytes.size() : end + 1;
    piece.bytes += bytes.substr(0, take);
    bytes.remove_prefix(take);
    if (piece.bytes.back() == ';') flush(piece);
  }
}

void Relay::fromDorvane() {
  std::string bytes;
  link_.readAvailable(bytes);
  if (bytes.empty()) return;
  trace(toRadioPiece_, fromRadioPiece_, bytes, Clock::now());
  forRadio_ += bytes;
}

void Relay::fromRadio() {
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n > 0) {
      const std::string_view bytes(buf, static_cast<std::size_t>(n));
      trace(fromRadioPiece_, toRadioPiece_, bytes, Clock::now());
      forDorvane_ += bytes;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n == 0) errno = EIO;
    flush(toRadioPiece_);
    flush(fromRadioPiece_);
    fail("the radio's device " + options_.relayDevice + " failed");
  }
}

void Relay::toRadio() {
  while (!forRadio_.empty()) {
    const ssize_t n = write(fd_, forRadio_.data(), forRadio_.size());
    if (n > 0) {
      forRadio_.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    fail("cannot write to the radio's device " + options_.relayDevice);
  }
}

void Relay::toDorvane() {
  while (!forDorvane_.empty()) {
    const std::size_t n = link_.writeSome(forDorvane_);
    if (n == 0) return;
    forDorvane_.erase(0, n);
  }
}

void Relay::readControl() {
  for (const std::string& line : control_.read()) {
    if (quit_) return;
    if (line == "quit") {
      writeAnswer("ok");
      quit_ = true;
    } else {
      writeAnswer("error: relaying; the only command is quit");
    }
  }
  if (control_.ended() && endOnInputEnd_) quit_ = true;
}

int Relay::run() {
  sigset_t waitMask = installStopSignals();
  endOnInputEnd_ = !options_.keep && inputEndMeansStop();
  while (!quit_ && stopSignal == 0) {
    toRadio();
    toDorvane();
    pollfd fds[3];
    fds[0] = pollfd{link_.masterFd(), 0, 0};
    if (forRadio_.size() < kBacklogLimit) fds[0].events |= POLLIN;
    if (!forDorvane_.empty()) fds[0].events |= POLLOUT;
    fds[1] = pollfd{fd_, 0, 0};
    if (forDorvane_.size() < kBacklogLimit) fds[1].events |= POLLIN;
    if (!forRadio_.empty()) fds[1].events |= POLLOUT;
    nfds_t count = 2;
    if (control_.open()) fds[count++] = pollfd{STDIN_FILENO, POLLIN, 0};
    // An unfinished trace line is written once its side has paused.
    const Piece* waiting = !toRadioPiece_.bytes.empty()     ? &toRadioPiece_
                           : !fromRadioPiece_.bytes.empty() ? &fromRadioPiece_
                                                            : nullptr;
    const Clock::time_point deadline =
        waiting != nullptr ? waiting->lastAt + kPause : Clock::time_point::max();
    const int ready = pollUntil(fds, count, deadline, waitMask);
    if (ready < 0) continue;
    if (fds[0].revents & POLLIN) fromDorvane();
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) fromRadio();
    if (fds[1].revents & POLLNVAL) fail("the radio's device " + options_.relayDevice + " closed");
    if (count > 2 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) readControl();
    if (count > 2 && (fds[2].revents & POLLNVAL)) control_.close();
    if (ready == 0) {
      flush(toRadioPiece_);
      flush(fromRadioPiece_);
    }
  }
  flush(toRadioPiece_);
  flush(fromRadioPiece_);
  return 0;
}

}  // namespace radio
