// SPDX-License-Identifier: GPL-3.0-or-later
// What the benchmarks and the soak run read about a running program from /proc: the CPU time
// its threads have used and its memory.
#pragma once

#include <sys/types.h>

namespace dorvane::testing {

// The CPU time all threads of `pid` have used so far, in seconds (scheduler nanoseconds where
// the kernel keeps them, clock ticks otherwise).
double cpuSeconds(pid_t pid);

struct Memory {
  long peakKiB = 0;      // VmHWM
  long residentKiB = 0;  // VmRSS
};
Memory memoryOf(pid_t pid);

// Seconds on the steady clock, the clock dorvane-radio stamps its log with.
double nowSeconds();

}  // namespace dorvane::testing
