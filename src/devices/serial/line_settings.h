// SPDX-License-Identifier: GPL-3.0-or-later
// LineSettings: what a serial settings text such as "com1:4800,N,8,2,DS8" sets.
#pragma once

#include <cstdint>

#include "devices/serial/line_speeds.h"
#include "devices/text/text.h"

namespace dorvane {

struct LineSettings {
  int port = 1;                       // 1 or 2
  std::uint32_t speed = kUsualSpeed;  // bit/s
  char parity = 'N';
  int dataBits = 8;
  int stopBits = 2;
  std::uint16_t ctsTimeout = 1000;  // ms; 0: not watched
  std::uint16_t dsrTimeout = 0;
  std::uint16_t cdTimeout = 0;
  std::uint16_t openTimeout = 0;
  std::uint16_t receiveBufferSize = 512;
  std::uint16_t transmitBufferSize = 512;
};

// Reads a settings text; one that cannot be read, or a speed that is not a line speed
// (line_speeds.h), raises RunError 64.
LineSettings readLineSettings(const Text& settings);

// Bits on the wire per character: the start bit, the data bits, a parity bit unless the parity
// is N, and the stop bits.
int characterBits(const LineSettings& settings);

}  // namespace dorvane
