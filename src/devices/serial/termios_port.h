// TermiosPort: a host serial device (a UART, a USB adapter, a pseudo-terminal) driven through
// termios; HostSerialDevices: ports 1 and 2 as the devices named by DORVANE_COM1 and DORVANE_COM2,
// with the cable setting (DORVANE_COMn_NO_DSR, DORVANE_COMn_NO_CTS) for cables that lack a line.
#pragma once

#include <poll.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/serial/serial_port.h"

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
  IoResult readNow(unsigned char* buffer, std::size_t size) override;
  WaitEnd waitUntilReadable(std::span<const int> wakeFds, int timeoutMs) override;
  IoResult writeSome(const unsigned char* bytes, std::size_t size) override;
  IoResult writeNow(const unsigned char* bytes, std::size_t size) override;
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
  int charTimeMs_ = 1;           // time one character takes on the wire, at least 1 ms
  std::vector<pollfd> pollSet_;  // waitUntilReadable's descriptors, kept to save allocations
};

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

// Port 1: the device in DORVANE_COM1 (default /dev/ttyS0); port 2: DORVANE_COM2 (/dev/ttyS1).
// Each seen through its cable setting (cableLinesFor). The variables are read each time a port
// is opened.
class HostSerialDevices : public SerialDevices {
 public:
  std::unique_ptr<SerialPort> openPort(int port) override;
};

}  // namespace dorvane
