// SPDX-License-Identifier: GPL-3.0-or-later
// WaitTime: how long a wait may last, to the nanosecond, and a poll that keeps to it.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <optional>

namespace dorvane {

// How long a wait may last; nothing for no limit.
using WaitTime = std::optional<std::chrono::nanoseconds>;

// poll over `count` descriptors, sleeping at most `wait` (below zero counts as zero), to the
// nanosecond rather than in whole milliseconds; the result and errno as poll gives them.
int pollFor(pollfd* fds, std::size_t count, WaitTime wait);

}  // namespace dorvane
