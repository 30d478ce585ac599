// HostSerialDevices: ports 1 and 2 as the host's serial devices named by DORVANE_COM1 and
// DORVANE_COM2, each seen through its cable setting, or port 1 as the program names it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "devices/serial/cable_port.h"
#include "devices/serial/serial_port.h"

namespace dorvane {

// The device that stands for port 1 or 2: DORVANE_COM1 (default /dev/ttyS0) or DORVANE_COM2
// (/dev/ttyS1); an empty variable counts as unset. Read at each call.
std::string hostDevicePath(int port);

// A host device and its cable, as given for a port.
struct HostPort {
  std::string device;
  CableLines cable;
};

// Each port is the termios device at hostDevicePath, seen through cableLinesFor (cable_port.h).
// The variables are read each time a port is opened.
class HostSerialDevices : public SerialDevices {
 public:
  HostSerialDevices() = default;
  // Port 1 is the given device seen through the given cable; port 2 as above.
  explicit HostSerialDevices(HostPort port1) : port1_(std::move(port1)) {}

  std::unique_ptr<SerialPort> openPort(int port) override;

 private:
  std::optional<HostPort> port1_;
};

}  // namespace dorvane
