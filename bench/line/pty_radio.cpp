// PtyRadio: openpty in raw mode, command framing on ";", writes that wait for room.
#include "pty_radio.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace bench {

// If openpty fails, the throw leaves an unfinished object whose destructor never runs, so no close
// is tried on descriptors that were not opened.
PtyRadio::PtyRadio() {
  char name[256] = {};
  if (openpty(&master_, &slaveKeeper_, name, nullptr, nullptr) != 0) {
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  }
  // Raw mode turns echo off on the pair; with echo on, replies written to the master would come
  // back from it and be read as commands. Close-on-exec keeps a program started later from
  // inheriting either end.
  for (int fd : {master_, slaveKeeper_}) {
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  // Without O_NONBLOCK a write to a full pty would block inside write, and send would never reach
  // its poll for room.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  slavePath_ = name;
}

PtyRadio::~PtyRadio() {
  close(master_);
  close(slaveKeeper_);
}

std::vector<std::string> PtyRadio::readCommands(int timeoutMs, Clock::time_point& at) {
  std::vector<std::string> commands;
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, timeoutMs) <= 0) return commands;
  char buf[4096];
  ssize_t n = read(master_, buf, sizeof buf);
  // On a timeout or a failed poll the function has already returned, so `at` keeps the caller's
  // old value.
  at = Clock::now();
  for (ssize_t i = 0; i < n; ++i) {
    // An unfinished command stays in partial_ for the next call: reads of "FA;I" and then "F;"
    // give "FA;" and then "IF;".
    partial_ += buf[i];
    if (buf[i] == ';') {
      commands.push_back(std::move(partial_));
      partial_.clear();
    }
  }
  return commands;
}

void PtyRadio::send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd fd{master_, POLLOUT, 0};
      poll(&fd, 1, 100);
    } else {
      throw std::runtime_error(std::string("pty write: ") + std::strerror(errno));
    }
  }
}

std::string vfoReply(char letter, std::uint64_t hz) {
  char buf[32];
  // 'A' and 14195000 give "FA00014195000;". The width is a minimum, so a number above eleven
  // digits lengthens the reply.
  std::snprintf(buf, sizeof buf, "F%c%011llu;", letter, static_cast<unsigned long long>(hz));
  return buf;
}

std::string infoReply(std::uint64_t hz) {
  char buf[64];
  // Frequency, step, RIT/XIT, RIT, XIT, channel, RX, USB, VFO A, no scan, simplex, tone.
  std::snprintf(buf, sizeof buf, "IF%011llu     +000000000020000000;",
                static_cast<unsigned long long>(hz));
  return buf;
}

}  // namespace bench
