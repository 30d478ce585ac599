// SPDX-License-Identifier: GPL-3.0-or-later
// The retune rule and the captured offset, in integers: a whole number rounded to single
// precision is still a whole number, so the target never has a fraction.
#include "support/retune_rule.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace dorvane::testing {

float capturedOffset(std::uint64_t vfoAHz, std::uint64_t vfoBHz) {
  // Both fit a double exactly, and so does their difference; one rounding, when it is held.
  return static_cast<float>(static_cast<std::int64_t>(vfoAHz) - static_cast<std::int64_t>(vfoBHz));
}

std::optional<std::string> retuneCommand(std::uint64_t vfoAHz, float offset) {
  const double held = static_cast<double>(offset);
  if (held != std::floor(held)) throw std::logic_error("offset with a fraction");
  const std::int64_t target = static_cast<std::int64_t>(vfoAHz) - static_cast<std::int64_t>(held);
  if (target < 0 || target > static_cast<std::int64_t>(kFieldTop)) return std::nullopt;
  char text[32];
  std::snprintf(text, sizeof text, "FB%011lld;", static_cast<long long>(target));
  return std::string(text);
}

void checkRetuneRule() {
  struct Case {
    std::uint64_t vfoA, vfoB;  // the replies the offset is captured from
    std::uint64_t later;       // a later FA reply
    const char* command;       // what it must give, or nullptr for nothing
  };
  static const Case cases[] = {
      {14'195'000, 14'190'000, 14'195'000, "FB00014190000;"},
      {14'190'000, 14'195'000, 14'195'000, "FB00014200000;"},
      {7'045'000, 7'040'000, 7'045'000, "FB00007040000;"},
      {10'000'000, 0, 20'000'000, "FB00010000000;"},
      {1'000'000, 1'000'000, 0, "FB00000000000;"},
      {5'000, 10'000, 99'994'999, "FB00099999999;"},
      {20'000'001, 0, 28'000'001, "FB00008000001;"},             // 20,000,001 is held as 20,000,000
      {30'000'003, 0, 30'000'004, "FB00000000000;"},             // a tie: held as 30,000,004
      {50'000'010, 50'000'000, 50'000'010, "FB00050000000;"},    // rounded once: 10, not 8
      {144'200'000, 44'200'000, 144'200'000, "FB00044200000;"},  // 100 MHz digits are read
      {14'074'000, 140'735'000, 14'075'000, "FB00140736000;"},   // VFO B stays on 2 m
      {145'000'000, 144'200'000, 145'001'000, "FB00144201000;"},  // both on 2 m
      {5'000, 0, 4'999, nullptr},                                 // target -1
      {0, 23'456'789, 100'000'000, "FB00123456788;"},             // held as -23,456,788
      {0, 1, 99'999'999, "FB00100000000;"},                       // across 100 MHz
      {0, 1, kFieldTop, nullptr},                                 // past the eleven digits
      {kFieldTop, 0, kFieldTop, "FB00000002047;"},                // held as 99,999,997,952
      {0, kFieldTop, kFieldTop, nullptr},                         // far past the eleven digits
  };
  for (const Case& c : cases) {
    const auto got = retuneCommand(c.later, capturedOffset(c.vfoA, c.vfoB));
    const std::string want = c.command != nullptr ? c.command : "nothing";
    if (got.value_or("nothing") != want) {
      throw std::runtime_error("the harness's retune rule is wrong: FA " + std::to_string(c.later) +
                               " gave " + got.value_or("nothing") + ", expected " + want);
    }
  }
}

}  // namespace dorvane::testing
