// SPDX-License-Identifier: GPL-3.0-or-later
// pollUntil: the one wait of the radio's and the relay's loops.
#pragma once

#include <poll.h>
#include <signal.h>

#include "line_pacer.h"

namespace radio {

// Waits with ppoll until one of `fds` is ready, `deadline` has come (Clock::time_point::max():
// no deadline) or a stop signal arrives, with `waitMask` as the signal mask of the wait (see
// installStopSignals). Returns the number of ready descriptors, 0 at the deadline, -1 when a
// signal ended the wait. Raises std::runtime_error when the wait itself fails.
int pollUntil(pollfd* fds, nfds_t count, Clock::time_point deadline, const sigset_t& waitMask);

}  // namespace radio
