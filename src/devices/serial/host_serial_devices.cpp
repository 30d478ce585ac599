// The host's devices for ports 1 and 2.
#include "devices/serial/host_serial_devices.h"

#include <cstdlib>

#include "devices/serial/cable_port.h"
#include "devices/serial/termios_port.h"

namespace dorvane {

std::string hostDevicePath(int port) {
  const char* path = std::getenv(port == 2 ? "DORVANE_COM2" : "DORVANE_COM1");
  if (path == nullptr || *path == '\0') return port == 2 ? "/dev/ttyS1" : "/dev/ttyS0";
  return path;
}

std::unique_ptr<SerialPort> HostSerialDevices::openPort(int port) {
  if (port != 2 && port1_) return throughCable(TermiosPort::open(port1_->device), port1_->cable);
  return throughCable(TermiosPort::open(hostDevicePath(port)), cableLinesFor(port));
}

}  // namespace dorvane
