// SPDX-License-Identifier: GPL-3.0-or-later
// The cable setting: the input lines that a port's cable does not carry, which CablePort makes
// read as on.
#pragma once

#include <memory>

#include "devices/serial/serial_port.h"

namespace dorvane {

// Input lines that a port's cable does not carry, so that they count as on. Many radios and USB
// cables leave DSR (or CTS) unconnected; without this the line could never be opened.
struct CableLines {
  bool noDsr = false;
  bool noCts = false;
};

// Whether a cable setting's word marks its line as missing: 1, yes, true or on, in either case;
// nothing (nullptr), an empty word or any other leaves the line as the cable reports it.
bool cableSettingOn(const char* value);

// The port as seen through its cable: a line the cable lacks reads as on, everything else is the
// port's own. Returns the port itself when the cable lacks nothing, and nothing for nothing.
std::unique_ptr<SerialPort> throughCable(std::unique_ptr<SerialPort> port, CableLines cable);

}  // namespace dorvane
