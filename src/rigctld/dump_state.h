// SPDX-License-Identifier: GPL-3.0-or-later
// The answer to \dump_state: the capabilities of a Kenwood TS-850S, the model whose command set
// the radio speaks, as the Hamlib NET rigctl client reads them at start.
#pragma once

#include <cstdint>
#include <string>

namespace dorvane {

// The receive range the answer advertises, in hertz: what a client may set VFO A or B to.
constexpr std::uint64_t kLowestFrequency = 100'000;
constexpr std::uint64_t kHighestFrequency = 30'000'000;

// The whole answer, line by line, ending with "done\n".
const std::string& dumpStateText();

}  // namespace dorvane
