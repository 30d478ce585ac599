// SPDX-License-Identifier: GPL-3.0-or-later
// The line speeds: every speed a serial line runs at, those of them offered to the operator, and
// the usual one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace dorvane {

struct LineSpeed {
  std::uint32_t bitsPerSecond;
  bool offered;  // the operator may ask for it (--speed) and the probe tries it
};

// Every speed, in increasing order.
inline constexpr LineSpeed kLineSpeeds[] = {
    {75, false},   {110, false},  {150, false},  {300, false},   {600, false},
    {1200, true},  {1800, false}, {2400, true},  {4800, true},   {9600, true},
    {19200, true}, {38400, true}, {57600, true}, {115200, true},
};

// The speed the line runs at unless told otherwise, the one the radio's port comes set to.
inline constexpr std::uint32_t kUsualSpeed = 4800;

// Whether a serial line runs at the speed.
constexpr bool isLineSpeed(std::uint32_t bitsPerSecond) {
  return std::any_of(std::begin(kLineSpeeds), std::end(kLineSpeeds),
                     [&](const LineSpeed& s) { return s.bitsPerSecond == bitsPerSecond; });
}

// The offered speeds, in increasing order.
inline std::vector<unsigned> offeredSpeeds() {
  std::vector<unsigned> speeds;
  for (const LineSpeed& s : kLineSpeeds) {
    if (s.offered) speeds.push_back(s.bitsPerSecond);
  }
  return speeds;
}

}  // namespace dorvane
