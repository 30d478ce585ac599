// SPDX-License-Identifier: GPL-3.0-or-later
// How the radio and the relay learn that they should end: a stop signal, or the end of the
// input of whoever drives them.
#pragma once

#include <csignal>

namespace radio {

// The stop signal received (SIGTERM, SIGINT or SIGHUP), 0 while none has come.
extern volatile std::sig_atomic_t stopSignal;

// Installs the stop-signal handlers and blocks those signals outside the wait; returns the mask
// for the wait itself, so a signal can only arrive while waiting and is never lost between a
// check and the wait. SIGPIPE is ignored.
sigset_t installStopSignals();

// Whether the end of standard input means that whoever drives the program has gone: a pipe, a
// socket or a terminal (a file or /dev/null does not).
bool inputEndMeansStop();

}  // namespace radio
