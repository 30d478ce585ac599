// SPDX-License-Identifier: GPL-3.0-or-later
// Stop signals and the end of the driving input.
#include "stop_signals.h"

#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>

namespace radio {

// Turns stop signals into a flag that a loop can test, and judges from the type of standard input
// whether its end counts. The handler only stores the signal number.
volatile std::sig_atomic_t stopSignal = 0;

namespace {

void onStopSignal(int signal) {
  stopSignal = signal;
}

}  // namespace

sigset_t installStopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
  // A write to a closed pipe then fails with EPIPE instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
  sigset_t stops, previous;
  sigemptyset(&stops);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, s);
  sigprocmask(SIG_BLOCK, &stops, &previous);
  // The inherited mask may already block these, which would keep them from interrupting the wait.
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigdelset(&previous, s);
  return previous;
}

bool inputEndMeansStop() {
  struct stat st {};
  if (fstat(STDIN_FILENO, &st) != 0) return false;
  return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || isatty(STDIN_FILENO);
}

}  // namespace radio
