// SerialLine: the one open serial line to the radio, with its receive buffer, transmit queue,
// hardware handshake and errors.
#pragma once

#include <memory>

#include "devices/serial/line_settings.h"
#include "devices/text/text.h"

namespace dorvane {

class SerialDevices;  // how a port number becomes a host device (serial_port.h)
class TickClock;      // 55 ms ticks (tick_clock.h)

class SerialLine {
 public:
  // A line on the host's serial devices (DORVANE_COM1, DORVANE_COM2) and the real clock.
  SerialLine();
  // A line on given devices and clock; both must outlive the line.
  SerialLine(SerialDevices& devices, TickClock& clock);
  ~SerialLine();  // closes the line if it is still open
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  // Opens the port the settings text names. RunError 55, 64, 7, 68 or 24.
  void openLine(const Text& settings);
  // Queues the characters; returns once all are queued, not when they have left. RunError 24.
  void sendText(const Text& text);
  // The oldest received character as a one-character text; waits without limit. RunError 57, 69.
  Text receiveChar();
  // Says that count more characters are on their way back to back (the rest of a reply whose
  // first characters tell its length); 0 when none are known to be. While some are, a
  // receiveChar that finds none waiting, on a line handing them over one at a time, sleeps while
  // all but the last two can arrive and takes them in together, instead of waking for each:
  // since characters come no faster than the line's speed, the last one is never taken in later
  // than without the hint. Each character received counts against it.
  void expectChars(std::size_t count);
  // Drains the queue within the handshake timeouts, drops DTR and RTS, releases the port.
  void closeLine();
  bool isOpen() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dorvane
