// SPDX-License-Identifier: GPL-3.0-or-later
// The wait's timeout in process: the time to a deadline as ppoll takes it.
#include "wake_timeout.h"

#include <gtest/gtest.h>

namespace {

using radio::Clock;
using namespace std::chrono_literals;

TEST(WakeTimeout, TimeLeftToTheDeadlineInSecondsAndNanoseconds) {
  const Clock::time_point now = Clock::time_point{} + 1000s;
  struct Row {
    Clock::time_point deadline;
    long long seconds, nanoseconds;
  };
  const Row rows[] = {
      {now + 2500ms, 2, 500'000'000},
      {now + 999'999'999ns, 0, 999'999'999},
      {now + 3s, 3, 0},
      {now, 0, 0},
      {now - 1ms, 0, 0},  // passed: at once
  };
  for (const Row& row : rows) {
    auto timeout = radio::timeoutUntil(row.deadline, now);
    ASSERT_TRUE(timeout.has_value());
    EXPECT_EQ(timeout->tv_sec, row.seconds);
    EXPECT_EQ(timeout->tv_nsec, row.nanoseconds);
  }
  EXPECT_FALSE(radio::timeoutUntil(Clock::time_point::max(), now).has_value());
}

}  // namespace
