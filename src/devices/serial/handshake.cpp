// SPDX-License-Identifier: GPL-3.0-or-later
// The handshake timeouts and the wait for the input lines.
#include "devices/serial/handshake.h"

#include <algorithm>

#include "devices/serial/tick_clock.h"

namespace dorvane {

// Turns line settings into a timeout for each input line and polls a port's lines against them.
// waitForLines succeeds once allWatchedOn holds and gives up when a line that is off has used up
// its timeout. lineOffFailure then reads the lines afresh to name the culprit, so it needs the
// same timeouts as the wait.
Timeouts openingTimeouts(const LineSettings& settings) {
  return {0, settings.dsrTimeout != 0 ? settings.openTimeout : std::uint16_t{0},
          settings.cdTimeout != 0 ? settings.openTimeout : std::uint16_t{0}};
}

Timeouts runningTimeouts(const LineSettings& settings) {
  return {settings.ctsTimeout, settings.dsrTimeout, settings.cdTimeout};
}

bool allWatchedOn(const ModemLines& lines, const Timeouts& t) {
  return (t.cts == 0 || lines.cts) && (t.dsr == 0 || lines.dsr) && (t.cd == 0 || lines.cd);
}

bool waitForLines(SerialPort& port, TickClock& clock, const Timeouts& t) {
  if (allWatchedOn(port.modemLines(), t)) return true;
  const std::uint32_t start = clock.ticks();
  while (true) {
    const ModemLines lines = port.modemLines();
    if (allWatchedOn(lines, t)) return true;
    // The 32-bit unsigned difference stays right when the tick count wraps: from 4294967295 to 1
    // is 2 ticks.
    const std::uint64_t passed = static_cast<std::uint32_t>(clock.ticks() - start);
    // A timeout of 1000 ms ends at tick 19 (1045), as tick 18 gives 990. The cap still lets a
    // timeout of 65535 run out.
    const std::uint64_t elapsed = std::min<std::uint64_t>(passed * 55, 65535);
    if (t.cts != 0 && !lines.cts && t.cts <= elapsed) return false;
    if (t.dsr != 0 && !lines.dsr && t.dsr <= elapsed) return false;
    if (t.cd != 0 && !lines.cd && t.cd <= elapsed) return false;
    clock.rest();
  }
}

DeviceFailure lineOffFailure(SerialPort& port, const Timeouts& t) {
  const ModemLines lines = port.modemLines();
  struct Watched {
    const char* name;
    std::uint16_t timeout;
    bool on;
  };
  const Watched watched[] = {
      {"CTS", t.cts, lines.cts}, {"DSR", t.dsr, lines.dsr}, {"CD", t.cd, lines.cd}};
  const Watched* off = nullptr;
  for (const Watched& line : watched) {
    if (line.timeout == 0) continue;
    // The first watched line is kept as a fallback and gives way only to the first one that is
    // off.
    if (off == nullptr || (!line.on && off->on)) off = &line;
  }
  DeviceFailure failure;
  failure.kind = DeviceFailure::Kind::lineOff;
  if (off != nullptr) {
    failure.line = off->name;
    failure.timeoutMs = off->timeout;
  }
  return failure;
}

}  // namespace dorvane
