// SPDX-License-Identifier: GPL-3.0-or-later
// The hardware handshake: which of CTS, DSR and CD a wait watches and for how long, and the wait
// for them, counted in 55 ms ticks.
#pragma once

#include <cstdint>

#include "devices/serial/line_settings.h"
#include "devices/serial/serial_port.h"
#include "devices/text/run_error.h"

namespace dorvane {

class TickClock;

// A timeout in ms for each input line; 0: the line is not watched.
struct Timeouts {
  std::uint16_t cts = 0;
  std::uint16_t dsr = 0;
  std::uint16_t cd = 0;
};

// Opening's timeouts: CTS not watched; DSR and CD, where watched at all, with openTimeout.
Timeouts openingTimeouts(const LineSettings& settings);
// The timeouts of sending, of the pause of background sending and of closing.
Timeouts runningTimeouts(const LineSettings& settings);

// True when every watched line is on.
bool allWatchedOn(const ModemLines& lines, const Timeouts& timeouts);

// Waits until every watched line is on; false when one of them (looked at in the order CTS,
// DSR, CD) stays off until its timeout runs out. The elapsed time is 55 ms for each tick since
// the wait began, at most 65535 ms. Every wait counts afresh.
bool waitForLines(SerialPort& port, TickClock& clock, const Timeouts& timeouts);

// Why a wait for the lines ended with a timeout: the first watched line (CTS, DSR, CD) that is
// off now, with its timeout; the first watched line when all have come on since.
DeviceFailure lineOffFailure(SerialPort& port, const Timeouts& timeouts);

}  // namespace dorvane
