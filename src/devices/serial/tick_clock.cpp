// SPDX-License-Identifier: GPL-3.0-or-later
// RealTickClock: the monotonic clock, and 55 ms ticks of it.
#include "devices/serial/tick_clock.h"

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

namespace dorvane {

// Takes ticks, sleeps and deadlines from the steady clock, so setting the host's time moves none
// of them. A tick is that clock's milliseconds divided by 55, so 1000 ms is tick 18, cut to 32
// bits that wrap around. Time points handed to timeLeft() and sleepUntil() must come from the same
// clock, as now() gives them.
std::uint32_t RealTickClock::ticks() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  return static_cast<std::uint32_t>(ms / 55);
}

void RealTickClock::rest() {
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void RealTickClock::pause(std::chrono::milliseconds time) {
  std::this_thread::sleep_for(time);
}

TickClock::TimePoint RealTickClock::now() {
  return std::chrono::steady_clock::now();
}

WaitTime RealTickClock::timeLeft(TimePoint deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= left.zero()) return std::chrono::nanoseconds::zero();
  return std::chrono::ceil<std::chrono::nanoseconds>(left);
}

void RealTickClock::sleepUntil(TimePoint until, std::span<const int> wakeFds) {
  if (wakeFds.empty()) {
    std::this_thread::sleep_until(until);
    return;
  }
  std::vector<pollfd> set;
  for (const int fd : wakeFds) set.push_back({fd, POLLIN, 0});
  while (true) {
    const auto left = until - std::chrono::steady_clock::now();
    if (left <= left.zero()) return;
    const int n =
        pollFor(set.data(), set.size(), std::chrono::ceil<std::chrono::nanoseconds>(left));
    // A timeout or a signal goes round to measure the time left again; a ready descriptor or
    // another failure ends the sleep early.
    if (n > 0 || (n < 0 && errno != EINTR)) return;
  }
}

}  // namespace dorvane
