// SPDX-License-Identifier: GPL-3.0-or-later
// pollUntil: ppoll with the time left to the deadline.
#include "poll_wait.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "wake_timeout.h"

namespace radio {

int pollUntil(pollfd* fds, nfds_t count, Clock::time_point deadline, const sigset_t& waitMask) {
  std::optional<timespec> timeout = timeoutUntil(deadline, Clock::now());
  const int ready = ppoll(fds, count, timeout ? &*timeout : nullptr, &waitMask);
  if (ready >= 0) return ready;
  if (errno == EINTR) return -1;
  throw std::runtime_error(std::string("poll failed: ") + std::strerror(errno));
}

}  // namespace radio
