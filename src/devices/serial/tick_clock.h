// TickClock: the 55 ms ticks (18.2 a second) that the line's handshake timeouts are counted in.
#pragma once

#include <chrono>
#include <cstdint>

namespace dorvane {

class TickClock {
 public:
  virtual ~TickClock() = default;
  // Ticks counted from an arbitrary start; wraps around.
  virtual std::uint32_t ticks() = 0;
  // A short rest between two looks at the lines, well under one tick.
  virtual void rest() = 0;
  // Waits the given time, as for the last character to clear the wire before the lines drop.
  virtual void pause(std::chrono::milliseconds time) = 0;
};

// The host's monotonic clock cut into 55 ms ticks; rest() sleeps a couple of milliseconds and
// pause() the time given.
class RealTickClock : public TickClock {
 public:
  std::uint32_t ticks() override;
  void rest() override;
  void pause(std::chrono::milliseconds time) override;
};

}  // namespace dorvane
