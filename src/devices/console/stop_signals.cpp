// SPDX-License-Identifier: GPL-3.0-or-later
// StopSignals: a self-pipe written by the handler of the first stop signal.
#include "devices/console/stop_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace dorvane {

namespace {

// Turns the first stop signal into a byte on a pipe, so that a waiting poll can see it. The
// constructor opens the pipe, then installs the handler, which notes the signal number, writes the
// byte and puts the found actions back. This state is process-wide because a handler receives no
// object.
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> gCaught{0};
std::atomic<int> gWriteFd{-1};
int gReadFd = -1;
struct sigaction gFound[3];
// Indexed like kStopSignals; false leaves that signal's action untouched when the others are put
// back.
bool gInstalled[3] = {false, false, false};

void putBackFound() noexcept {
  for (int i = 0; i < 3; ++i) {
    if (gInstalled[i]) sigaction(kStopSignals[i], &gFound[i], nullptr);
  }
}

extern "C" void onStop(int signalNumber) {
  const int savedErrno = errno;
  int none = 0;
  // Succeeds only from 0: with SIGTERM (15) noted, a later SIGINT (2) changes nothing and writes
  // no byte.
  if (gCaught.compare_exchange_strong(none, signalNumber)) {
    const char byte = 's';
    if (const int fd = gWriteFd.load(); fd >= 0) {
      [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
  }
  putBackFound();  // the next one is not caught
  errno = savedErrno;
}

}  // namespace

StopSignals::StopSignals() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    gReadFd = fds[0];
    gWriteFd.store(fds[1]);
  }
  gCaught.store(0);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  for (int i = 0; i < 3; ++i) {
    gInstalled[i] = false;
    if (sigaction(kStopSignals[i], nullptr, &gFound[i]) != 0 || gFound[i].sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    // Holds back the other two signals until the handler has put the found actions back.
    for (int other : kStopSignals) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESTART;
    gInstalled[i] = sigaction(kStopSignals[i], &action, nullptr) == 0;
  }
}

StopSignals::~StopSignals() {
  // Before the pipe closes, so that no new signal starts the handler on a closed fd.
  putBackFound();
  for (bool& installed : gInstalled) installed = false;
  if (const int fd = gWriteFd.exchange(-1); fd >= 0) close(fd);
  if (gReadFd >= 0) close(gReadFd);
  gReadFd = -1;
}

int StopSignals::fd() const {
  return gReadFd;
}

int StopSignals::caught() const {
  return gCaught.load();
}

}  // namespace dorvane
