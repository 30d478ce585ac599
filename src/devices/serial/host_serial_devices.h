// HostSerialDevices: ports 1 and 2 as the host's serial devices named by DORVANE_COM1 and
// DORVANE_COM2, each seen through its cable setting, or port 1 as the program names it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
// The variables are read each time a port is opened. A device that is the program's own
// terminal (the controlling terminal /dev/tty, or the terminal on one of the fds given) or the
// master side of a pseudo-terminal (/dev/ptmx) is not opened: RunError 68 with why.
class HostSerialDevices : public SerialDevices {
 public:
  HostSerialDevices() = default;
  // Port 1 is the given device seen through the given cable; port 2 as above. `terminalFds`
  // are the fds of the program's keys and screen; those that are terminals are its own.
  explicit HostSerialDevices(HostPort port1, const std::vector<int>& terminalFds = {});

  std::unique_ptr<SerialPort> openPort(int port) override;

 private:
  void refuseNonSerial(const std::string& path) const;

  std::optional<HostPort> port1_;
  std::vector<dev_t> ownTerminals_;
};

}  // namespace dorvane
