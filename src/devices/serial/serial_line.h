// SPDX-License-Identifier: GPL-3.0-or-later
// SerialLine: the one open serial line to the radio, with its receive buffer, transmit queue,
// hardware handshake and errors.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>

#include "devices/serial/line_settings.h"
#include "devices/serial/tick_clock.h"
#include "devices/text/text.h"

namespace dorvane {

class SerialDevices;  // how a port number becomes a host device (serial_port.h)

class SerialLine {
 public:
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
  // As receiveChar, but the wait for a character also ends when one of wakeFds is readable or
  // the deadline has come (nothing: no limit); then the text is empty. Characters and errors
  // come first: a readable wake-up descriptor ends only a wait. RunError 57, 69.
  Text receiveCharOrWake(std::span<const int> wakeFds, Deadline deadline);
  // The time on the line's clock, which the deadline of receiveCharOrWake is measured by.
  std::chrono::steady_clock::time_point now();
  // Says that count more characters are on their way back to back (0: none known), so that a
  // waiting receive sleeps until they can all have come and takes them in together; the last is
  // handed out late by at most the latency with which the one before them was taken in.
  // `ahead`: none of them has come yet; they are the next reply, which the radio may send right
  // behind the last or only after a processing time of its own. When a sleep for such a reply
  // finds none of it, the next few replies announced ahead are waited for at the device instead.
  void expectChars(std::size_t count, bool ahead = false);
  // Drains the queue within the handshake timeouts, drops DTR and RTS, releases the port. With
  // replies owed (that many replies of that many characters in all, asked and not yet taken),
  // first lets the radio finish: what comes is taken in and dropped until the characters owed
  // have come and a character time has passed quiet, or the line has been quiet for a late
  // reply's time, at most the replies' time and a character time in all.
  void closeLine(std::size_t repliesOwed = 0, std::size_t charactersOwed = 0);
  bool isOpen() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dorvane
