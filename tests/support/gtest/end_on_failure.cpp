// SPDX-License-Identifier: GPL-3.0-or-later
// EndOnFailure: a GoogleTest listener, added once, that runs what is registered when a test
// part fails.
#include "support/gtest/end_on_failure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace dorvane::testing {

namespace {

std::vector<std::function<void()>*>& ends() {
  static std::vector<std::function<void()>*> all;
  return all;
}

class EndAtFailure : public ::testing::EmptyTestEventListener {
 public:
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (!result.failed() || ending_) return;
    ending_ = true;
    // The latest first: what was started last depends on what was started before it.
    const std::vector<std::function<void()>*> now = ends();
    for (auto at = now.rbegin(); at != now.rend(); ++at) (**at)();
    ending_ = false;
  }

 private:
  bool ending_ = false;
};

void ensureListener() {
  static const bool added = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new EndAtFailure);
    return true;
  }();
  (void)added;
}

}  // namespace

EndOnFailure::EndOnFailure(std::function<void()> end) : end_(std::move(end)) {
  ensureListener();
  ends().push_back(&end_);
}

EndOnFailure::~EndOnFailure() {
  auto& all = ends();
  all.erase(std::remove(all.begin(), all.end(), &end_), all.end());
}

bool testHasFailed() {
  return ::testing::Test::HasFailure();
}

}  // namespace dorvane::testing
