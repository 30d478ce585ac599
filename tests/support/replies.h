// SPDX-License-Identifier: GPL-3.0-or-later
// Replies as the radio builds them, for playing the radio on the other end of a line.
#pragma once

#include <cstdint>
#include <string>

namespace dorvane::testing {

// "FA" or "FB", the frequency in eleven digits with leading zeros, ";".
std::string vfoReply(char letter, std::uint64_t hz);
// The 38-character IF reply: the frequency in eleven digits, then the radio's fields for step,
// RIT/XIT and channel; `transmit` (character 29: 0 receiving, 1 transmitting), `mode` (30),
// `function` (31: 0 VFO A, 1 VFO B, 2 memory) and `split` (33), the other fields as a simplex
// radio sends them.
std::string infoReply(std::uint64_t hz, char function = '0', char split = '0', char mode = '2',
                      char transmit = '0');

}  // namespace dorvane::testing
