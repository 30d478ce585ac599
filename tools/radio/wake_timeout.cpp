// SPDX-License-Identifier: GPL-3.0-or-later
// The timeout of a wait: whole seconds and the nanoseconds left over.
#include "wake_timeout.h"

namespace radio {

std::optional<timespec> timeoutUntil(Clock::time_point deadline, Clock::time_point now) {
  if (deadline == Clock::time_point::max()) return std::nullopt;
  auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now);
  if (left.count() < 0) left = std::chrono::nanoseconds::zero();
  timespec timeout{};
  timeout.tv_sec = static_cast<std::time_t>(left.count() / 1'000'000'000);
  timeout.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
  return timeout;
}

}  // namespace radio
