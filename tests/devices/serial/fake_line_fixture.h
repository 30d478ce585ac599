// SPDX-License-Identifier: GPL-3.0-or-later
// FakeLineTest: a SerialLine on the fake serial device and the fake tick clock, for the tests of
// the handshake, the transmitter and the receiver.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/serial/serial_line.h"
#include "support/fake_serial_port.h"

namespace dorvane::testing {

using Events = std::vector<std::string>;

inline const Text kFakeLineSettings = "com1:4800,N,8,2,DS8";
constexpr int kFakeLineWait = 10000;  // ms: generous, for events that should come

// count letters a, b, c, ... z, a, ...
inline std::string lowerLettersOf(std::size_t count) {
  std::string s;
  for (std::size_t i = 0; i < count; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

class FakeLineTest : public ::testing::Test {
 protected:
  std::uint32_t ticksSince(std::uint32_t start) { return clock.ticks() - start; }
  // Events after the opening ones.
  Events eventsAfterOpening() {
    Events all = device.events();
    return Events(all.begin() + static_cast<long>(std::min<std::size_t>(all.size(), 5)), all.end());
  }
  std::string receive() { return line.receiveChar().bytes(); }

  FakeSerialDevice device;
  FakeSerialDevices devices{device};
  FakeTickClock clock;
  SerialLine line{devices, clock};
};

}  // namespace dorvane::testing
