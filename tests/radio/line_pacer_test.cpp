// SPDX-License-Identifier: GPL-3.0-or-later
// The line pacer in process: character times and the slots characters get, on a fixed clock.
#include "line_pacer.h"

#include <gtest/gtest.h>

namespace {

using radio::Clock;
using radio::LinePacer;
using std::chrono::microseconds;
using std::chrono::nanoseconds;

TEST(LinePacer, CharacterTimeIsElevenBitsAtTheLineSpeed) {
  struct Row {
    unsigned baud;
    unsigned bits;
    long long ns;
  };
  const Row rows[] = {
      {4800, 11, 2'291'667},  // rounded up: a character never takes less than its time
      {1200, 11, 9'166'667}, {115200, 11, 95'487}, {9600, 10, 1'041'667}, {1'000'000'000, 11, 11},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(LinePacer::charTime(row.baud, row.bits), nanoseconds(row.ns)) << row.baud;
  }
}

TEST(LinePacer, CharactersGoOneSpacingApartAndNeverEarly) {
  const Clock::time_point t0{};
  const microseconds spacing(1000), lead(1000);
  LinePacer pacer(spacing, lead);
  // A burst ready at t0: the first is done one character time later, the rest follow evenly.
  for (int i = 1; i <= 3; ++i) {
    Clock::time_point slot = pacer.nextSlot(t0);
    EXPECT_EQ(slot, t0 + i * spacing) << i;
    pacer.take(slot);
  }
  // A wake-up that comes late does not move the slots: the next is still due at 4 ms.
  EXPECT_EQ(pacer.nextSlot(t0 + microseconds(500)), t0 + 4 * spacing);
  // After the line has been idle, a character ready later is done one lead after it.
  EXPECT_EQ(pacer.nextSlot(t0 + microseconds(10'000)), t0 + microseconds(11'000));

  LinePacer taking(spacing, Clock::duration::zero());  // taking in: no lead
  EXPECT_EQ(taking.nextSlot(t0), t0);
  taking.take(t0);
  EXPECT_EQ(taking.nextSlot(t0), t0 + spacing);

  LinePacer unpaced(Clock::duration::zero(), Clock::duration::zero());
  unpaced.take(t0);
  EXPECT_EQ(unpaced.nextSlot(t0), t0);
}

}  // namespace
