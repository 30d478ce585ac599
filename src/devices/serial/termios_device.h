// SPDX-License-Identifier: GPL-3.0-or-later
// TermiosDevice: a terminal device opened for a serial line, said once: the open (O_NOCTTY,
// O_NONBLOCK, O_CLOEXEC), the check that it is a terminal device, the exclusive lock, whether it
// has modem lines, raw settings read back in full, and the settings it had put back on close.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "devices/serial/line_settings.h"

namespace dorvane {

// Sets the terminal device on fd raw at the line's speed, data bits, parity and stop bits: 8-bit
// clean input, no echo, no line editing, no signal characters, no output processing, no flow
// control, the modem's carrier ignored, reads of at least one byte. With markDamaged, characters
// that arrive damaged are marked in-band (0377 0 c; 0377 0377 for a data byte 255); without, the
// bytes pass as they come. Reads every setting back: RunError 68 with why (speedRefused,
// settingsRefused, or the OS's error) when the device refuses or takes only part of them.
void setRawSettings(int fd, const LineSettings& line, bool markDamaged);

// Sets only the line's speed, data bits, parity and stop bits on fd (the modem's carrier ignored,
// the receiver on), leaving every other setting as it is, and reads them back; RunError 68 as
// for setRawSettings.
void setFrameSettings(int fd, const LineSettings& line);

// Puts the settings found back on every device open now, as each one's destructor would, for a
// signal handler: only write and tcsetattr. Async-signal-safe. The last words set by
// setLastWords go out first, and the settings wait for them to leave.
void restoreFoundSettingsNow() noexcept;

// The bytes a signal that ends the program sends to every device open before its settings go
// back ("" for none, at most 15 bytes): what leaves the radio as the program must not leave it,
// such as a transmitter it keyed.
void setLastWords(std::string_view bytes) noexcept;

// For a program that takes no terminal over (the probe): SIGTERM, SIGHUP, SIGINT and SIGQUIT
// put the found settings back (restoreFoundSettingsNow), then end the process as the signal
// does. A signal that the caller ignores stays ignored.
void restoreFoundSettingsOnStopSignals();

class TermiosDevice {
 public:
  // Opens the device at path for this program's use alone (flock). RunError 68 with why, the
  // device named, when another program has the serial device open (inUse: then it is not opened
  // at all), it cannot be found or opened, is no terminal device (notSerial, osError the OS's
  // answer), or another program holds its lock (heldByOther, its holder where found; osError
  // EBUSY when the open itself was refused so).
  static TermiosDevice open(const std::string& path);
  // Puts the settings found at open back and closes the device, which gives up the lock.
  ~TermiosDevice();
  TermiosDevice(TermiosDevice&& other) noexcept;
  TermiosDevice& operator=(TermiosDevice&&) = delete;
  TermiosDevice(const TermiosDevice&) = delete;
  TermiosDevice& operator=(const TermiosDevice&) = delete;

  int fd() const { return fd_; }
  // False for devices such as pseudo-terminals and network bridges that have no modem lines.
  bool hasModemLines() const { return hasModemLines_; }
  // The modem lines (TIOCM_DTR, TIOCM_RTS, ...) as they were just after the open; 0 without.
  int foundModemLines() const { return foundModemLines_; }
  const termios& foundSettings() const { return found_; }

  // setRawSettings on this device.
  void setRaw(const LineSettings& line, bool markDamaged) {
    setRawSettings(fd_, line, markDamaged);
  }
  // Turns the output lines among `lines` (TIOCM_DTR, TIOCM_RTS) on or off; nothing without modem
  // lines.
  void setOutputLines(int lines, bool on);

 private:
  TermiosDevice(int fd, const termios& found, bool hasModemLines, int foundModemLines);

  int fd_;
  int slot_;  // where a signal handler finds the found settings; -1 for none
  termios found_;
  bool hasModemLines_;
  int foundModemLines_;
};

}  // namespace dorvane
