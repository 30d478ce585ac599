// SPDX-License-Identifier: GPL-3.0-or-later
// The host's devices for ports 1 and 2.
#include "devices/serial/host_serial_devices.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "devices/serial/cable_port.h"
#include "devices/serial/termios_port.h"
#include "devices/text/run_error.h"

namespace dorvane {

// Settles which host device and cable stand behind each port, and opens them on request.
// hostPortsFrom builds the choice through the lookup it is given, and the HostSerialDevices
// constructor adds the device numbers of the program's own terminals. openPort checks the chosen
// path against those numbers before it opens the device and wraps it in its cable.
HostPorts hostPortsFrom(const std::function<const char*(const char*)>& variable) {
  HostPorts ports;
  const auto port = [&](HostPort& host, const std::string& name) {
    const char* device = variable(name.c_str());
    if (device != nullptr && *device != '\0') host.device = device;
    host.cable.noDsr = cableSettingOn(variable((name + "_NO_DSR").c_str()));
    host.cable.noCts = cableSettingOn(variable((name + "_NO_CTS").c_str()));
  };
  port(ports.com1, "DORVANE_COM1");
  port(ports.com2, "DORVANE_COM2");
  return ports;
}

HostSerialDevices::HostSerialDevices(HostPorts ports, const std::vector<int>& terminalFds)
    : ports_(std::move(ports)) {
  for (const int fd : terminalFds) {
    struct stat terminal {};
    // The device number is kept rather than a path, so another name for the same terminal, such as
    // a symbolic link, is recognised too.
    if (isatty(fd) && fstat(fd, &terminal) == 0) ownTerminals_.push_back(terminal.st_rdev);
  }
}

std::unique_ptr<SerialPort> HostSerialDevices::openPort(int port) {
  // A number other than 2 gets the first port's device.
  const HostPort& host = port == 2 ? ports_.com2 : ports_.com1;
  // Must come before the open: it looks at the path with stat only and raises for a refused
  // device, which therefore stays unopened.
  refuseNonSerial(host.device);
  return throughCable(TermiosPort::open(host.device), host.cable);
}

void HostSerialDevices::refuseNonSerial(const std::string& path) const {
  struct stat device {};
  if (stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return;  // open says why
  // Linux's device numbers: 5,0 is /dev/tty, 5,2 the pty multiplexer (/dev/ptmx and
  // /dev/pts/ptmx); major 2 the old BSD pty masters (/dev/ptyXY).
  const bool controllingTerminal = device.st_rdev == makedev(5, 0);
  bool own = controllingTerminal;
  for (const dev_t terminal : ownTerminals_) own = own || device.st_rdev == terminal;
  const bool ptyMaster = device.st_rdev == makedev(5, 2) || major(device.st_rdev) == 2;
  if (!own && !ptyMaster) return;
  DeviceFailure failure;
  // A device that is both the program's own terminal and a pty master is reported as the own
  // terminal.
  failure.kind = own ? DeviceFailure::Kind::ownTerminal : DeviceFailure::Kind::ptyMaster;
  failure.device = path;
  throw RunError(kDeviceUnavailable, std::move(failure));
}

}  // namespace dorvane
