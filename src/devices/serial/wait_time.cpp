// SPDX-License-Identifier: GPL-3.0-or-later
// pollFor: ppoll with the wait as a timespec.
#include "devices/serial/wait_time.h"

#include <algorithm>
#include <ctime>

namespace dorvane {

// Splits an optional nanosecond wait into the whole seconds and leftover nanoseconds that ppoll
// takes, with a null timespec standing for no limit.
int pollFor(pollfd* fds, std::size_t count, WaitTime wait) {
  if (!wait) return ppoll(fds, count, nullptr, nullptr);
  const std::chrono::nanoseconds left = std::max(*wait, std::chrono::nanoseconds::zero());
  const auto whole = std::chrono::floor<std::chrono::seconds>(left);
  // 2.5 s becomes 2 and 500000000; the second part stays below 1000000000.
  const timespec time{static_cast<time_t>(whole.count()),
                      static_cast<long>(std::chrono::nanoseconds(left - whole).count())};
  return ppoll(fds, count, &time, nullptr);
}

}  // namespace dorvane
