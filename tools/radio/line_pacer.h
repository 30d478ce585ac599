// SPDX-License-Identifier: GPL-3.0-or-later
// LinePacer: when each character may cross the simulated serial line, by absolute deadlines.
#pragma once

#include <chrono>

namespace radio {

using Clock = std::chrono::steady_clock;

class LinePacer {
 public:
  // The time one character takes on the line at `baud` bit/s with `bitsPerChar` bits on the
  // wire (start, data, stop). `baud` > 0.
  static Clock::duration charTime(unsigned baud, unsigned bitsPerChar = 11);

  // `spacing` is the time between two characters (zero: no pacing). `lead` is how long after
  // it is ready a character is done at the earliest: the character time for sending (a
  // character has arrived only once its last stop bit has), zero for taking in characters
  // that have already crossed the line.
  LinePacer(Clock::duration spacing, Clock::duration lead) : spacing_(spacing), lead_(lead) {}

  // The earliest time for the next character, ready since `readyAt`: never before the
  // previous one's time plus the spacing, so late wake-ups are made up without drift and no
  // character ever goes early.
  Clock::time_point nextSlot(Clock::time_point readyAt) const {
    Clock::time_point earliest = readyAt + lead_;
    return earliest > free_ ? earliest : free_;
  }
  // Records that the character of `slot` (as nextSlot gave it) has gone.
  void take(Clock::time_point slot) { free_ = slot + spacing_; }

 private:
  Clock::duration spacing_;
  Clock::duration lead_;
  Clock::time_point free_{};
};

}  // namespace radio
