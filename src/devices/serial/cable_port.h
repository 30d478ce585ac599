// The cable setting: DORVANE_COMn_NO_DSR and DORVANE_COMn_NO_CTS name input lines that a port's
// cable does not carry, and CablePort makes them read as on.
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

// The cable setting of port 1 or 2: DORVANE_COM1_NO_DSR and DORVANE_COM1_NO_CTS (DORVANE_COM2_...
// for port 2). A variable set to 1, yes, true or on (in either case) marks the line as missing;
// unset, empty or anything else leaves it as the cable reports it. Read at each call.
CableLines cableLinesFor(int port);

// The port as seen through its cable: a line the cable lacks reads as on, everything else is the
// port's own. Returns the port itself when the cable lacks nothing, and nothing for nothing.
std::unique_ptr<SerialPort> throughCable(std::unique_ptr<SerialPort> port, CableLines cable);

}  // namespace dorvane
