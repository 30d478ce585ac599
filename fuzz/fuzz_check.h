// SPDX-License-Identifier: GPL-3.0-or-later
// fuzzCheck: a property that must hold; a broken one stops the fuzzer with its reason, so the
// input is kept as a crash. The reason is put together only when the property is broken.
#pragma once

#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <string>

// For a fuzz target's own checks and set-up: kept out of the coverage instrumentation, which
// is to guide the fuzzer by the code under test, not by the code that looks at it.
#define DORVANE_FUZZ_HARNESS __attribute__((no_sanitize("coverage")))

namespace dorvane::fuzzing {

[[noreturn]] inline void fuzzFail(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

inline void fuzzCheck(bool holds, const char* what) {
  if (!holds) fuzzFail(what);
}

// `why` makes the reason, as a std::string; it is called only when the property is broken.
template <typename Why>
requires std::invocable<Why&>
inline void fuzzCheck(bool holds, Why&& why) {
  if (!holds) fuzzFail(std::string(why()).c_str());
}

}  // namespace dorvane::fuzzing
