// SPDX-License-Identifier: GPL-3.0-or-later
// StopSignals: SIGTERM, SIGINT and SIGHUP for a run without a terminal, caught so that the run
// ends as Alt-X ends it instead of where the signal finds it.
#pragma once

namespace dorvane {

// While one lives (one at a time), the first SIGTERM, SIGINT or SIGHUP is noted and makes fd()
// readable, and the actions found for the three signals are put back at once, so that a second
// one does what the first would have done without this (with the probe's and the run's
// handlers: the serial device's settings back, then the end). SIGPIPE is ignored from then on:
// a write to a closed pipe fails instead of ending the process. Signals the caller ignores stay
// ignored.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();  // the actions found put back
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Readable once a stop signal has come; -1 when no pipe could be made.
  int fd() const;
  // The first stop signal that came, 0 for none yet.
  int caught() const;
};

}  // namespace dorvane
