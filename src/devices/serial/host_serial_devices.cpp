// The host's devices for ports 1 and 2.
#include "devices/serial/host_serial_devices.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>

#include "devices/serial/cable_port.h"
#include "devices/serial/termios_port.h"
#include "devices/text/run_error.h"

namespace dorvane {

std::string hostDevicePath(int port) {
  const char* path = std::getenv(port == 2 ? "DORVANE_COM2" : "DORVANE_COM1");
  if (path == nullptr || *path == '\0') return port == 2 ? "/dev/ttyS1" : "/dev/ttyS0";
  return path;
}

HostSerialDevices::HostSerialDevices(HostPort port1, const std::vector<int>& terminalFds)
    : port1_(std::move(port1)) {
  for (const int fd : terminalFds) {
    struct stat terminal {};
    if (isatty(fd) && fstat(fd, &terminal) == 0) ownTerminals_.push_back(terminal.st_rdev);
  }
}

std::unique_ptr<SerialPort> HostSerialDevices::openPort(int port) {
  const bool named = port != 2 && port1_;
  const std::string path = named ? port1_->device : hostDevicePath(port);
  refuseNonSerial(path);
  return throughCable(TermiosPort::open(path), named ? port1_->cable : cableLinesFor(port));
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
  failure.kind = own ? DeviceFailure::Kind::ownTerminal : DeviceFailure::Kind::ptyMaster;
  failure.device = path;
  throw RunError(kDeviceUnavailable, std::move(failure));
}

}  // namespace dorvane
