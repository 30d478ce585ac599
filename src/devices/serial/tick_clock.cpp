// RealTickClock: 55 ms ticks of the monotonic clock.
#include "devices/serial/tick_clock.h"

#include <chrono>
#include <thread>

namespace dorvane {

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

}  // namespace dorvane
