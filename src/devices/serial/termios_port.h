// SPDX-License-Identifier: GPL-3.0-or-later
// TermiosPort: a host serial device (a UART, a USB adapter, a pseudo-terminal) driven through
// termios.
#pragma once

#include <poll.h>
#include <termios.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/serial/serial_port.h"
#include "devices/serial/termios_device.h"

namespace dorvane {

class TermiosPort : public SerialPort {
 public:
  // Opens the device at path for exclusive use (flock). RunError 68 with why when it cannot be
  // found or opened, is no terminal device, or is held by another program. A device with modem
  // lines is left with RTS off. The settings it had are put back when the port is destroyed.
  static std::unique_ptr<TermiosPort> open(const std::string& path);
  ~TermiosPort() override;
  TermiosPort(const TermiosPort&) = delete;
  TermiosPort& operator=(const TermiosPort&) = delete;

  // RunError 68 with why when the device refuses the settings or takes only part of them.
  void configure(const LineSettings& settings) override;
  void discardInput() override;
  void discardOutput() override;
  void setDtr(bool on) override;
  void setRts(bool on) override;
  bool hasModemLines() const override { return device_.hasModemLines(); }
  OutputLines foundOutputLines() const override;
  ModemLines modemLines() override;
  std::optional<ErrorCounts> errorCounts() override;
  IoResult readNow(unsigned char* buffer, std::size_t size) override;
  WaitEnd waitUntilReadable(std::span<const int> wakeFds, WaitTime timeout) override;
  IoResult writeSome(const unsigned char* bytes, std::size_t size) override;
  IoResult writeNow(const unsigned char* bytes, std::size_t size) override;
  void waitUntilSent() override;
  void interrupt() override;

 private:
  TermiosPort(TermiosDevice device, int wakeRead, int wakeWrite);
  // Waits until fd_ shows one of events or the wake-up pipe is written; the fd's revents, or
  // -1 when woken up.
  int waitFor(short events, int timeoutMs);

  TermiosDevice device_;
  const int fd_;
  const int wakeRead_;
  const int wakeWrite_;
  int charTimeMs_ = 1;           // time one character takes on the wire, at least 1 ms
  std::vector<pollfd> pollSet_;  // waitUntilReadable's descriptors, kept to save allocations
};

}  // namespace dorvane
