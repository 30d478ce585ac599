// SPDX-License-Identifier: GPL-3.0-or-later
// SerialPort: the host serial device as the serial line sees it (bytes in and out, DTR and RTS,
// CTS, DSR and CD, error counters), and SerialDevices, which turns a port number into one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "devices/serial/line_settings.h"
#include "devices/serial/wait_time.h"

namespace dorvane {

// The input lines as last read; a device without modem lines reports all of them on.
struct ModemLines {
  bool cts = false;
  bool dsr = false;
  bool cd = false;
};

// The output lines.
struct OutputLines {
  bool dtr = false;
  bool rts = false;
};

// Running totals of characters the driver saw damaged or lost.
struct ErrorCounts {
  std::uint64_t frame = 0;
  std::uint64_t overrun = 0;
  std::uint64_t brk = 0;
};

enum class IoStatus {
  ok,           // count bytes were moved (possibly 0)
  interrupted,  // interrupt() was called: the port is being closed
  vanished,     // the device is gone (read or write error, hang-up)
};

struct IoResult {
  IoStatus status = IoStatus::ok;
  std::size_t count = 0;
};

// What ended a wait for input.
enum class WaitEnd {
  readable,     // bytes are there to be read (a read may still find none)
  woken,        // one of the wake-up descriptors is readable
  timedOut,     // the time given passed first
  interrupted,  // interrupt() was called: the port is being closed
  vanished,     // the device is gone (error, hang-up)
};

// One open serial device, used from two threads. The sending thread calls writeSome,
// waitUntilSent and modemLines; the owner's thread calls everything else, modemLines too, and
// writeNow never while a writeSome is under way. So modemLines can run on both threads at once,
// and interrupt runs while the other thread waits in writeSome or waitUntilSent; an
// implementation must allow that.
class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Speed, data bits, parity and stop bits, raw 8-bit mode with damaged characters marked
  // in-band (0377 0 c; 0377 0377 for a data byte 255). RunError 68 when the device refuses.
  virtual void configure(const LineSettings& settings) = 0;
  // Throws away what the device has received and not yet handed over.
  virtual void discardInput() = 0;
  // Throws away what the device still holds for sending.
  virtual void discardOutput() = 0;

  virtual void setDtr(bool on) = 0;
  virtual void setRts(bool on) = 0;
  // False for devices such as pseudo-terminals and network bridges that have no control lines.
  virtual bool hasModemLines() const = 0;
  // DTR and RTS as the device had them when it was opened; both off without modem lines.
  virtual OutputLines foundOutputLines() const = 0;
  virtual ModemLines modemLines() = 0;
  // The driver's error totals, or nothing when the device keeps none.
  virtual std::optional<ErrorCounts> errorCounts() = 0;

  // Moves up to size of the bytes the driver holds right now (marks included) into buffer,
  // without waiting; a count of 0 when none are there.
  virtual IoResult readNow(unsigned char* buffer, std::size_t size) = 0;
  // Sleeps until bytes are there to be read, one of wakeFds is readable, the time given has
  // passed (nothing: no limit), the device is gone or interrupt() is called, and says which.
  // Bytes come before a wake-up descriptor when both are there.
  virtual WaitEnd waitUntilReadable(std::span<const int> wakeFds, WaitTime timeout) = 0;
  // Waits until the device takes some of the bytes, then returns how many it took.
  virtual IoResult writeSome(const unsigned char* bytes, std::size_t size) = 0;
  // Hands over as many of the bytes as the device takes right now, without waiting; a count of
  // 0 when it takes none.
  virtual IoResult writeNow(const unsigned char* bytes, std::size_t size) = 0;
  // Waits until what was written has left the driver (or interrupt() is called).
  virtual void waitUntilSent() = 0;
  // Ends every wait in waitUntilReadable, writeSome and waitUntilSent, now and for good; safe from
  // any thread. Used once, just before the port is released.
  virtual void interrupt() = 0;
};

// Where the line's ports come from.
class SerialDevices {
 public:
  virtual ~SerialDevices() = default;
  // Opens port 1 or 2. A device that cannot be found, opened or set up, or that another program
  // holds, raises RunError 68 with why (a DeviceFailure), or gives nothing.
  virtual std::unique_ptr<SerialPort> openPort(int port) = 0;
};

}  // namespace dorvane
