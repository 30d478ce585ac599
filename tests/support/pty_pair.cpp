// SPDX-License-Identifier: GPL-3.0-or-later
// PtyPair: openpty in raw mode, reads with deadlines, writes that wait for room, and command
// framing on ";".
#include "support/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "devices/serial/termios_device.h"

namespace dorvane::testing {

namespace {

// Raw 8N1 at 38400 bit/s, the speed and frame a new pty has.
void makeRaw(int fd) {
  LineSettings frame;
  frame.speed = 38400;
  frame.parity = 'N';
  frame.dataBits = 8;
  frame.stopBits = 1;
  setRawSettings(fd, frame, false);
}

// Never negative, since poll takes a negative timeout as no limit at all. Part of a millisecond is
// cut off, so the last fraction before the deadline already counts as none left.
int millisLeft(PtyPair::Clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - PtyPair::Clock::now())
          .count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

PtyPair::PtyPair() {
  char name[256] = {};
  if (openpty(&master_, &slaveKeeper_, name, nullptr, nullptr) != 0) {
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  }
  // Neither end may leak into programs a test starts (a tmux server would keep the cable in).
  for (int fd : {master_, slaveKeeper_}) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    makeRaw(fd);
  }
  // With a blocking master, a write to a full pty would hang inside write() instead of giving the
  // EAGAIN that writeMaster waits on.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  slavePath_ = name;
}

PtyPair::~PtyPair() {
  closeMaster();
  if (slaveKeeper_ >= 0) close(slaveKeeper_);
}

void PtyPair::closeMaster() {
  if (master_ >= 0) close(master_);
  // The -1 marks the end as closed: a second call, such as the destructor's, does nothing, the
  // read functions return without polling, and writeMaster throws.
  master_ = -1;
}

std::size_t PtyPair::waitingAtSlave() const {
  int queued = 0;
  // The slave side has one input queue whichever descriptor asks, so this counts what a program on
  // slavePath() has yet to read, and takes none of it.
  if (ioctl(slaveKeeper_, FIONREAD, &queued) != 0) return 0;
  return static_cast<std::size_t>(queued);
}

void PtyPair::writeMaster(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (master_ < 0) throw std::runtime_error("write to a closed pty master");
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{master_, POLLOUT, 0};
      // The result is not needed: after room appears or 100 ms pass, the loop tries the write
      // again.
      poll(&p, 1, 100);
    } else if (n < 0 && errno != EINTR) {
      throw std::runtime_error(std::string("write to pty master: ") + std::strerror(errno));
    }
  }
}

std::string PtyPair::readMaster(std::size_t count, int timeoutMs) {
  std::string got;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (got.size() < count && master_ >= 0) {
    const int left = millisLeft(deadline);
    if (left <= 0) break;
    pollfd p{master_, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the deadline check, which decides whether to
    // go on.
    if (poll(&p, 1, left) <= 0) continue;
    char buf[4096];
    // Never asks for more than is missing, so bytes beyond `count` stay queued for the next read.
    ssize_t n = read(master_, buf, std::min(sizeof buf, count - got.size()));
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

std::string PtyPair::readMasterUntil(const std::string& suffix, int timeoutMs) {
  std::string got;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (master_ >= 0 && (got.size() < suffix.size() ||
                          got.compare(got.size() - suffix.size(), suffix.size(), suffix) != 0)) {
    const int left = millisLeft(deadline);
    if (left <= 0) break;
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) continue;
    char c;
    // One byte at a time, so nothing after the suffix is taken from the pty. An empty suffix is
    // met before any read.
    ssize_t n = read(master_, &c, 1);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n != 1) break;
    got.push_back(c);
  }
  return got;
}

std::vector<std::string> PtyPair::readCommands(int timeoutMs, Clock::time_point& at) {
  std::vector<std::string> commands;
  if (master_ < 0) return commands;
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return commands;
  char buf[4096];
  ssize_t n = read(master_, buf, sizeof buf);
  // Every command completed by this read shares one time. When poll reports nothing, `at` keeps
  // the caller's value.
  at = Clock::now();
  // A failed read gives -1 and skips the loop. If "FA;F" arrives and then "B;", the first call
  // returns "FA;" and the second "FB;".
  for (ssize_t i = 0; i < n; ++i) {
    partial_ += buf[i];
    if (buf[i] == ';') {
      commands.push_back(std::move(partial_));
      // A moved-from string has no promised content, so it is emptied before the next command.
      partial_.clear();
    }
  }
  return commands;
}

}  // namespace dorvane::testing
