// SPDX-License-Identifier: GPL-3.0-or-later
// The reply builders: fixed layouts filled with printf.
#include "support/replies.h"

#include <cstdio>

namespace dorvane::testing {

std::string vfoReply(char letter, std::uint64_t hz) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "F%c%011llu;", letter, static_cast<unsigned long long>(hz));
  return buf;
}

std::string infoReply(std::uint64_t hz, char function, char split, char mode, char transmit) {
  char buf[64];
  // Frequency, step, RIT/XIT offset, RIT, XIT, channel, transmit, mode, function, scan off,
  // split, tone, tone number, shift.
  std::snprintf(buf, sizeof buf, "IF%011llu     +000000000%c%c%c0%c0000;",
                static_cast<unsigned long long>(hz), transmit, mode, function, split);
  return buf;
}

}  // namespace dorvane::testing
