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

namespace radio {

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

speed_t speedFor(unsigned baud) {
  struct Entry {
    unsigned baud;
    speed_t speed;
  };
  static const Entry kSpeeds[] = {
      {75, B75},       {110, B110},     {150, B150},     {300, B300},      {600, B600},
      {1200, B1200},   {1800, B1800},   {2400, B2400},   {4800, B4800},    {9600, B9600},
      {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
  for (const Entry& e : kSpeeds) {
    if (e.baud == baud) return e.speed;
  }
  return B4800;
}

}  // namespace

PtyLink::PtyLink(unsigned baud) {
  char name[256] = {};
  if (openpty(&master_, &slaveKeeper_, name, nullptr, nullptr) != 0) fail("cannot open a pty");
  slavePath_ = name;
  termios t{};
  if (tcgetattr(slaveKeeper_, &t) != 0) fail("cannot read the pty settings");
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag |= CSTOPB;  // 8N2, as the radio's port
  cfsetispeed(&t, speedFor(baud));
  cfsetospeed(&t, speedFor(baud));
  if (tcsetattr(slaveKeeper_, TCSANOW, &t) != 0) fail("cannot set the pty to raw mode");
  int flags = fcntl(master_, F_GETFL);
  if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) {
    fail("cannot make the pty non-blocking");
  }
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slaveKeeper_, F_SETFD, FD_CLOEXEC);
}

PtyLink::~PtyLink() {
  removeLink();
  if (master_ >= 0) close(master_);
  if (slaveKeeper_ >= 0) close(slaveKeeper_);
}

void PtyLink::makeLink(const std::string& path) {
  struct stat st {};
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
  if (n >= 0 && std::string(target, static_cast<std::size_t>(n)) == slavePath_) {
    unlink(linkPath_.c_str());
  }
  linkPath_.clear();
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
