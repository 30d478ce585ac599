// SPDX-License-Identifier: GPL-3.0-or-later
// The host's tick clock: the time a wait may sleep until a deadline is the time left, not
// rounded up to a whole millisecond.
#include "devices/serial/tick_clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace dorvane {
namespace {

using namespace std::chrono_literals;

TEST(RealTickClockTest, TheTimeLeftIsKeptToTheNanosecond) {
  RealTickClock clock;
  const WaitTime left = clock.timeLeft(clock.now() + 2s + 500us);
  ASSERT_TRUE(left.has_value());
  EXPECT_LE(*left, 2s + 500us);
  EXPECT_GT(*left, 1s);
  EXPECT_EQ(clock.timeLeft(clock.now() - 1ns), 0ns);
}

}  // namespace
}  // namespace dorvane
