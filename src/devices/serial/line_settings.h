// LineSettings: what a serial settings text such as "com1:4800,N,8,2,DS8" sets.
#pragma once

#include <cstdint>

#include "devices/text/text.h"

namespace dorvane {

struct LineSettings {
  int port = 1;  // 1 or 2
  std::uint16_t speed = 4800;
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

// Reads a settings text; one that cannot be read, or a speed not in the list, raises RunError 64.
LineSettings readLineSettings(const Text& settings);

}  // namespace dorvane
