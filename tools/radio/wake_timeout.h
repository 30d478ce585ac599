// SPDX-License-Identifier: GPL-3.0-or-later
// The timeout of a wait that ends at a deadline, as ppoll takes it.
#pragma once

#include <ctime>
#include <optional>

#include "line_pacer.h"

namespace radio {

// The time from `now` to `deadline` (zero once it has passed); nothing for
// Clock::time_point::max(), which stands for no deadline.
std::optional<timespec> timeoutUntil(Clock::time_point deadline, Clock::time_point now);

}  // namespace radio
