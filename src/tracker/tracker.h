// SPDX-License-Identifier: GPL-3.0-or-later
// The tracker: start-up, the poll loop, the error trap and the end of the program.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "devices/text/run_error.h"
#include "tracker/core/tracker_core.h"

namespace dorvane {

class Console;
class LineGuest;
class SerialLine;

// How a run of the tracker ended: Alt-X with exit status 0, or the error trap with exit
// status 1 and the failure that it caught.
struct Ending {
  int exitStatus = 0;
  bool byErrorTrap = false;         // the error trap ended it; otherwise Alt-X did
  std::optional<RunError> failure;  // what the error trap caught; empty after Alt-X, and for
                                    // a failure that is no RunError
};

// The line's usual speed, the one the radio's port comes set to (bit/s): the loop's, which alone
// holds the serial line.
unsigned usualSpeed();

// The pace of the poll loop unless the operator gives one: at the usual speed and below the loop
// is unpaced (0), above it at most 20 cycles a second.
unsigned defaultPace(unsigned speed);

// What a run of the tracker is told besides its devices.
struct TrackerSetup {
  unsigned speed = usualSpeed();       // the line's speed, 8 data bits, no parity, 2 stop bits
  std::string device;                  // the radio's port as the operator named it, for the screen
  std::span<LineGuest* const> guests;  // those who share the line, in the order they are served
  // At most this many cycles a second, a cycle being IF, FA and FB asked once each; while
  // tracking, FA is asked first and up to 5 times as often. 0: unpaced, the loop asks again as
  // soon as a reply comes.
  unsigned pace = 0;
  // How long a transmitter keyed for a guest may stay keyed, counted from the keying, whether
  // the client that keyed it stays or not: then "RX;" goes out. 0: no limit.
  std::chrono::seconds txLimit = kDefaultTxLimit;
  // Tracking on from the start (TrackerCore::trackFromStart): at startOffset (VFO A minus VFO B,
  // in hertz) when it holds one, else at the offset between the first FA and FB replies.
  bool trackFromStart = false;
  std::optional<double> startOffset = std::nullopt;
  // For a run without a screen: where each line of what the screen would show goes, without its
  // line end (StatusLines, and what the guests have to tell); empty with a screen.
  std::function<void(const std::string&)> statusLine = nullptr;
  // --push: follow the radio's own reports of its changes (auto-information); a heartbeat of a
  // few queries a second keeps watch, and the paced loop takes over when reports go missing.
  bool push = false;
};

// Runs the tracker on the given console and serial line until the program ends, and returns
// how it ended. The line is opened at the setup's speed, closed and the console given back
// before it returns. The guests share the line: they are served while the tracker waits and
// between the turns of the poll loop.
Ending runTracker(Console& console, SerialLine& line, const TrackerSetup& setup = {});

}  // namespace dorvane
