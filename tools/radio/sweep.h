// SPDX-License-Identifier: GPL-3.0-or-later
// Sweep: turns the VFO A knob the way an operator does, in bursts of steps of tens of hertz to a
// few kilohertz at changing rates, up and down, never leaving the band.
#pragma once

#include <cstdint>
#include <random>

#include "line_pacer.h"

namespace radio {

struct Band {
  std::uint64_t low;
  std::uint64_t high;
  bool contains(std::uint64_t hz) const { return hz >= low && hz <= high; }
};

// The amateur band that holds `hz`; for a frequency in none of them, 50 kHz either side of it.
Band bandAround(std::uint64_t hz);

class Sweep {
 public:
  explicit Sweep(std::uint64_t seed) : random_(seed) {}

  // Starts sweeping from `vfoA`; the first step is due at once.
  void start(Clock::time_point now, std::uint64_t vfoA);
  // When the next step is due.
  Clock::time_point due() const { return due_; }
  // Makes the step that was due and returns VFO A after it; schedules the next step from the
  // due time (not from `now`), so the rate does not drift.
  std::uint64_t step(Clock::time_point now, std::uint64_t vfoA);

 private:
  void newBurst(Clock::time_point from);
  std::uint64_t pick(std::uint64_t low, std::uint64_t high);

  std::mt19937_64 random_;
  Band band_{0, 0};
  Clock::time_point due_{};
  Clock::time_point burstEnd_{};
  Clock::duration interval_{};
  std::int64_t stepHz_ = 0;  // signed: the direction
  bool pausing_ = false;
};

}  // namespace radio
