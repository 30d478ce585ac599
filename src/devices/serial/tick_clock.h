// SPDX-License-Identifier: GPL-3.0-or-later
// TickClock: the line's clock. It tells the time that the waits for the radio end at, and cuts
// it into the 55 ms ticks (18.2 a second) that the line's handshake timeouts are counted in.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "devices/serial/wait_time.h"

namespace dorvane {

// When a wait ends at the latest, on the line's clock; nothing for no limit.
using Deadline = std::optional<std::chrono::steady_clock::time_point>;

class TickClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~TickClock() = default;
  // Ticks counted from an arbitrary start; wraps around.
  virtual std::uint32_t ticks() = 0;
  // A short rest between two looks at the lines, well under one tick.
  virtual void rest() = 0;
  // Waits the given time, as for the last character to clear the wire before the lines drop.
  virtual void pause(std::chrono::milliseconds time) = 0;

  // The time now; it never goes back.
  virtual TimePoint now() = 0;
  // How long a wait that is to end at `deadline` may sleep: zero once the deadline has passed;
  // nothing for a clock whose time moves only when wakeFd says so.
  virtual WaitTime timeLeft(TimePoint deadline) = 0;
  // Sleeps until `until`, or until one of wakeFds is readable.
  virtual void sleepUntil(TimePoint until, std::span<const int> wakeFds) = 0;
  // A descriptor that becomes readable when the time has moved on, for a clock whose time does
  // not move by itself; -1 for the host's clock. A wait that ends at a deadline watches it too.
  virtual int wakeFd() { return -1; }
};

// The host's monotonic clock cut into 55 ms ticks; rest() sleeps a couple of milliseconds and
// pause() the time given.
class RealTickClock : public TickClock {
 public:
  std::uint32_t ticks() override;
  void rest() override;
  void pause(std::chrono::milliseconds time) override;
  TimePoint now() override;
  // The time left, to the nanosecond.
  WaitTime timeLeft(TimePoint deadline) override;
  void sleepUntil(TimePoint until, std::span<const int> wakeFds) override;
};

}  // namespace dorvane
