// SPDX-License-Identifier: GPL-3.0-or-later
// The VFO B set command dorvane owes the radio after an FA reply while tracking is on, and the
// offset it captures when tracking goes on, worked out here on their own so the soak run and the
// line benchmark can hold what dorvane sends against them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dorvane::testing {

// The largest frequency the eleven digits of a reply's frequency field hold.
constexpr std::uint64_t kFieldTop = 99'999'999'999;

// VFO A minus VFO B from the two latest replies, their whole frequency fields, rounded once to
// single precision as dorvane holds it.
float capturedOffset(std::uint64_t vfoAHz, std::uint64_t vfoBHz);

// The set command for an FA reply of `vfoAHz` and the held offset: "FB", the target's eleven
// digits with leading zeros, ";". Nothing for a target outside 0 to 99,999,999,999 Hz.
std::optional<std::string> retuneCommand(std::uint64_t vfoAHz, float offset);

// Checks the rule above on a few fixed cases; raises std::runtime_error when one fails.
void checkRetuneRule();

}  // namespace dorvane::testing
