// fuzzCheck: a property that must hold; a broken one stops the fuzzer with its reason, so the
// input is kept as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace dorvane::fuzzing {

inline void fuzzCheck(bool holds, const std::string& what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what.c_str());
  std::abort();
}

}  // namespace dorvane::fuzzing
