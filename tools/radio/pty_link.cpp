// SPDX-License-Identifier: GPL-3.0-or-later
// PtyLink: openpty, raw mode, the symbolic link and non-blocking reads and writes.
#include "pty_link.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "devices/serial/termios_device.h"
#include "devices/serial/termios_speed.h"
#include "devices/text/run_error.h"

namespace radio {

namespace {

// Opens a pseudo-terminal pair, sets the line up through the slave side and moves bytes through
// the master without blocking. Failures go through fail(), which builds the exception's text from
// errno, so no call that may change errno can come between the failing call and it. makeLink gives
// the slave a second name and removeLink takes it back, comparing the link with slavePath_.
// readAvailable and writeSome rely on the constructor having set O_NONBLOCK on the master.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

PtyLink::PtyLink(unsigned baud, bool echo) {
  char name[256] = {};
  if (openpty(&master_, &slaveKeeper_, name, nullptr, nullptr) != 0) fail("cannot open a pty");
  slavePath_ = name;
  dorvane::LineSettings frame;  // 8N2, as the radio's port
  frame.speed = dorvane::termiosSpeed(baud) ? baud : 4800;
  frame.parity = 'N';
  frame.dataBits = 8;
  frame.stopBits = 2;
  try {
    // With echo the pty keeps the rest of a fresh one's settings: line editing and echo on.
    if (echo) {
      dorvane::setFrameSettings(slaveKeeper_, frame);
    } else {
      dorvane::setRawSettings(slaveKeeper_, frame, false);
    }
  } catch (const dorvane::RunError& error) {
    // The error number travels inside the exception; it goes back into errno because fail() reads
    // it from there.
    errno = error.failure() != nullptr ? error.failure()->osError : 0;
    fail("cannot set the pty up");
  }
  int flags = fcntl(master_, F_GETFL);
  if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) {
    fail("cannot make the pty non-blocking");
  }
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slaveKeeper_, F_SETFD, FD_CLOEXEC);
}

PtyLink::~PtyLink() {
  // The link goes before the descriptors close: once the pair is freed, another program's pty may
  // get the same path, and the link would lead there.
  removeLink();
  if (master_ >= 0) close(master_);
  if (slaveKeeper_ >= 0) close(slaveKeeper_);
}

void PtyLink::makeLink(const std::string& path) {
  struct stat st {};
  // lstat sees the link itself, so one whose target is gone is still found and replaced; stat
  // would miss it and symlink would then fail.
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      errno = EEXIST;
      fail("cannot make the link " + path);
    }
    if (unlink(path.c_str()) != 0) fail("cannot replace the link " + path);
  }
  if (symlink(slavePath_.c_str(), path.c_str()) != 0) fail("cannot make the link " + path);
  linkPath_ = path;
}

void PtyLink::removeLink() {
  if (linkPath_.empty()) return;
  char target[512];
  ssize_t n = readlink(linkPath_.c_str(), target, sizeof target - 1);
  // readlink adds no terminating zero, so n sets the length. A link that now names another slave
  // is left in place.
  if (n >= 0 && std::string(target, static_cast<std::size_t>(n)) == slavePath_) {
    unlink(linkPath_.c_str());
  }
  linkPath_.clear();
}

speed_t PtyLink::lineSpeed() const {
  termios t{};
  if (tcgetattr(slaveKeeper_, &t) != 0) return B0;
  return cfgetospeed(&t);
}

void PtyLink::readAvailable(std::string& into) {
  char buf[4096];
  for (;;) {
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return;  // EAGAIN: nothing more now; EIO cannot last, the radio holds a slave open
  }
}

std::size_t PtyLink::writeSome(std::string_view bytes) {
  for (;;) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    fail("cannot write to the pty");
  }
}

}  // namespace radio
