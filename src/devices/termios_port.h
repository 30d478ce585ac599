// TermiosPort: a host serial device (a UART, a USB adapter, a pseudo-terminal) driven through
// termios; HostSerialDevices: ports 1 and 2 as the devices named by DORVANE_COM1 and DORVANE_COM2.
#pragma once

#include <memory>
#include <string>

#include "devices/serial_port.h"

namespace dorvane {

class TermiosPort : public SerialPort {
 public:
  // Opens the device at path for exclusive use (flock); nothing when it cannot be found or
  // opened, is no terminal device, or is held by another program. A device with modem lines
  // is left with RTS off.
  static std::unique_ptr<TermiosPort> open(const std::string& path);
  ~TermiosPort() override;
  TermiosPort(const TermiosPort&) = delete;
  TermiosPort& operator=(const TermiosPort&) = delete;

  void configure(const LineSettings& settings) override;
  void discardInput() override;
  void discardOutput() override;
  void setDtr(bool on) override;
  void setRts(bool on) override;
  bool hasModemLines() const override { return hasModemLines_; }
  ModemLines modemLines() override;
  std::optional<ErrorCounts> errorCounts() override;
  IoResult readSome(unsigned char* buffer, std::size_t size) override;
  IoResult writeSome(const unsigned char* bytes, std::size_t size) override;
  void waitUntilSent() override;
  void interrupt() override;

 private:
  TermiosPort(int fd, int wakeRead, int wakeWrite, bool hasModemLines);
  void setLine(int line, bool on);
  // Waits until fd_ shows one of events or the wake-up pipe is written; the fd's revents, or
  // -1 when woken up.
  int waitFor(short events, int timeoutMs);

  const int fd_;
  const int wakeRead_;
  const int wakeWrite_;
  const bool hasModemLines_;
  int charTimeMs_ = 1;  // time one character takes on the wire, at least 1 ms
};

// Port 1: the device in DORVANE_COM1 (default /dev/ttyS0); port 2: DORVANE_COM2 (/dev/ttyS1).
// The variables are read each time a port is opened.
class HostSerialDevices : public SerialDevices {
 public:
  std::unique_ptr<SerialPort> openPort(int port) override;
};

}  // namespace dorvane
