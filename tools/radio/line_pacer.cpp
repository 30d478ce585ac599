// SPDX-License-Identifier: GPL-3.0-or-later
// LinePacer: character time of the line.
#include "line_pacer.h"

namespace radio {

Clock::duration LinePacer::charTime(unsigned baud, unsigned bitsPerChar) {
  using std::chrono::nanoseconds;
  auto ns = (static_cast<long long>(bitsPerChar) * 1'000'000'000LL + baud - 1) / baud;
  return std::chrono::duration_cast<Clock::duration>(nanoseconds(ns));
}

}  // namespace radio
