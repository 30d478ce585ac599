// SPDX-License-Identifier: GPL-3.0-or-later
// errorOf: which RunError a call raises, for tests of failing operations.
#pragma once

#include <utility>

#include "devices/text/run_error.h"

namespace dorvane::testing {

// The number of the RunError that the call raises, or -1 when it returns.
template <typename Call>
int errorOf(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const RunError& error) {
    return error.number();
  }
  return -1;
}

}  // namespace dorvane::testing
