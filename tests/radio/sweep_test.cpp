// SPDX-License-Identifier: GPL-3.0-or-later
// The knob sweep in process: an hour of turning on a simulated clock stays in the band, goes
// both ways in the step sizes an operator uses, and repeats itself for the same seed.
#include "sweep.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {

using radio::Clock;

std::vector<std::uint64_t> turn(std::uint64_t seed, std::uint64_t start, int steps) {
  radio::Sweep sweep(seed);
  Clock::time_point now{};
  sweep.start(now, start);
  std::vector<std::uint64_t> seen{start};
  for (int i = 0; i < steps; ++i) {
    now = sweep.due();
    seen.push_back(sweep.step(now, seen.back()));
  }
  return seen;
}

TEST(Sweep, StaysInsideTheBandAndTurnsBothWays) {
  struct Row {
    std::uint64_t start, low, high;
  };
  const Row rows[] = {
      {14'349'000, 14'000'000, 14'350'000}, {7'000'200, 7'000'000, 7'300'000},
      {1'810'000, 1'800'000, 2'000'000},    {50'000'000, 50'000'000, 54'000'000},
      {12'000'000, 11'950'000, 12'050'000},  // in no band: 50 kHz either side
  };
  const std::set<std::uint64_t> sizes{10, 20, 50, 100, 250, 500, 1000, 2500};
  for (const Row& row : rows) {
    std::vector<std::uint64_t> seen = turn(7, row.start, 20'000);
    int ups = 0, downs = 0;
    for (std::size_t i = 1; i < seen.size(); ++i) {
      ASSERT_GE(seen[i], row.low) << row.start;
      ASSERT_LE(seen[i], row.high) << row.start;
      if (seen[i] == seen[i - 1]) continue;
      std::uint64_t step = seen[i] > seen[i - 1] ? seen[i] - seen[i - 1] : seen[i - 1] - seen[i];
      EXPECT_TRUE(sizes.count(step)) << row.start << ": step " << step;
      ups += seen[i] > seen[i - 1];
      downs += seen[i] < seen[i - 1];
    }
    EXPECT_GT(ups, 1000) << row.start;
    EXPECT_GT(downs, 1000) << row.start;
  }
}

TEST(Sweep, SameSeedTurnsTheSameWayAndAnotherDoesNot) {
  EXPECT_EQ(turn(42, 14'195'000, 500), turn(42, 14'195'000, 500));
  EXPECT_NE(turn(42, 14'195'000, 500), turn(43, 14'195'000, 500));
}

TEST(Sweep, StepsComeNoFasterThanAnOperatorTurns) {
  radio::Sweep sweep(3);
  const Clock::time_point t0{};
  sweep.start(t0, 14'195'000);
  std::uint64_t vfoA = 14'195'000;
  std::uint64_t travelled = 0;
  Clock::time_point now = t0;
  while (now < t0 + std::chrono::seconds(600)) {
    now = sweep.due();
    std::uint64_t next = sweep.step(now, vfoA);
    travelled += next > vfoA ? next - vfoA : vfoA - next;
    vfoA = next;
  }
  EXPECT_LE(travelled / 600, 31'250u);  // at most some 30 kHz a second
  EXPECT_GT(travelled, 0u);
}

}  // namespace
