// SPDX-License-Identifier: GPL-3.0-or-later
// HostSerialDevices: ports 1 and 2 as the host's serial devices, each seen through its cable;
// HostPorts, which devices and cables those are, as the environment names them.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devices/serial/cable_port.h"
#include "devices/serial/serial_port.h"

namespace dorvane {

// A host device and its cable, as given for a port.
struct HostPort {
  std::string device;
  CableLines cable;
};

// The devices and cables of ports 1 and 2.
struct HostPorts {
  HostPort com1{"/dev/ttyS0", {}};
  HostPort com2{"/dev/ttyS1", {}};
};

// The ports as the environment names them: the devices in DORVANE_COM1 (default /dev/ttyS0)
// and DORVANE_COM2 (/dev/ttyS1), an empty variable counting as unset, and the cable settings
// DORVANE_COM1_NO_DSR, DORVANE_COM1_NO_CTS, DORVANE_COM2_NO_DSR and DORVANE_COM2_NO_CTS (see
// cableSettingOn). `variable` gives a variable's value, or nullptr when it is unset.
HostPorts hostPortsFrom(const std::function<const char*(const char*)>& variable);

// Each port is the termios device given for it, seen through its cable (cable_port.h). A device
// that is the program's own terminal (the controlling terminal /dev/tty, or the terminal on one
// of the fds given) or the master side of a pseudo-terminal (/dev/ptmx) is not opened: RunError
// 68 with why.
class HostSerialDevices : public SerialDevices {
 public:
  // `terminalFds` are the fds of the program's keys and screen; those that are terminals are
  // its own.
  explicit HostSerialDevices(HostPorts ports, const std::vector<int>& terminalFds = {});

  std::unique_ptr<SerialPort> openPort(int port) override;

 private:
  void refuseNonSerial(const std::string& path) const;

  HostPorts ports_;
  std::vector<dev_t> ownTerminals_;
};

}  // namespace dorvane
