// SPDX-License-Identifier: GPL-3.0-or-later
// EndOnFailure: what a test has running (the tracker, a terminal with the program in it) ends
// at the test's first failed assertion, and waits give up from then on, so a failing test ends
// in moments instead of waiting out every timeout that follows the failure.
#pragma once

#include <functional>

namespace dorvane::testing {

class EndOnFailure {
 public:
  // `end` runs, on the test's thread, when an assertion of the running test fails while this
  // object lives; it must not assert itself.
  explicit EndOnFailure(std::function<void()> end);
  ~EndOnFailure();
  EndOnFailure(const EndOnFailure&) = delete;
  EndOnFailure& operator=(const EndOnFailure&) = delete;

 private:
  std::function<void()> end_;
};

// True once an assertion of the running test has failed: a wait gives up at once then.
bool testHasFailed();

}  // namespace dorvane::testing
