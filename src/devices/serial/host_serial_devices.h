// HostSerialDevices: ports 1 and 2 as the host's serial devices named by DORVANE_COM1 and
// DORVANE_COM2, each seen through its cable setting.
#pragma once

#include <memory>
#include <string>

#include "devices/serial/serial_port.h"

namespace dorvane {

// The device that stands for port 1 or 2: DORVANE_COM1 (default /dev/ttyS0) or DORVANE_COM2
// (/dev/ttyS1); an empty variable counts as unset. Read at each call.
std::string hostDevicePath(int port);

// Each port is the termios device at hostDevicePath, seen through cableLinesFor (cable_port.h).
// The variables are read each time a port is opened.
class HostSerialDevices : public SerialDevices {
 public:
  std::unique_ptr<SerialPort> openPort(int port) override;
};

}  // namespace dorvane
