// SPDX-License-Identifier: GPL-3.0-or-later
// Receiver: the receive buffer with overflowed and lineError, filled from the driver's own
// buffering, and the wait for characters to arrive.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "devices/serial/byte_ring.h"
#include "devices/serial/line_settings.h"
#include "devices/serial/parmrk_decoder.h"
#include "devices/serial/serial_port.h"
#include "devices/serial/tick_clock.h"
#include "devices/text/run_error.h"

namespace dorvane {

// What one receive's wait watches besides the device, and whether it has slept for the rest of
// a reply of known length yet (it does so once).
struct ReceiveWait {
  std::span<const int> wakeFds;
  Deadline deadline;
  bool slept = false;
};

// Runs on the owner's thread only.
class Receiver {
 public:
  // How many replies announced ahead are waited for at the device after a sleep for one found
  // none of it.
  static constexpr unsigned kAheadSkips = 8;

  // The clock tells the time the waits are measured by and outlives the receiver;
  // deviceVanished is called when a read finds the device gone.
  Receiver(TickClock& clock, std::function<void()> deviceVanished);

  // Room for the settings' receiveBufferSize characters, all empty and clear; std::bad_alloc
  // when there is none.
  void reserve(const LineSettings& settings);
  void release();
  // Receives from the port, whose input has just been thrown away; the driver's error totals
  // from now on count.
  void start(SerialPort& port);

  // When characters wait already and a character time has passed since the driver was last
  // looked at, takes in what has arrived since, so that errors among the newcomers are reported
  // before the characters waiting.
  void catchUp();
  // The device is gone: reported as a line error, once.
  void deviceGone();
  // A set lineError raises RunError 57 and clears both flags; else a set overflowed raises
  // RunError 69 and clears it. Error 57 says why: the device went away, or the kind of damage
  // (framing, overrun, break) first seen since the last report.
  void reportPendingError();
  // The oldest character in the buffer; nothing when it is empty.
  std::optional<unsigned char> take();
  // Waits for characters and takes in what arrives, or finds an error to report; false when a
  // wake-up descriptor or the deadline ended the wait first. Without either it waits for ever.
  bool waitForArrival(ReceiveWait& wait);
  // True once the device is known to be gone.
  bool gone() const { return goneReported_; }
  // See SerialLine::expectChars.
  void expectChars(std::size_t count, bool ahead);

 private:
  // Moves every character the driver holds into the buffer, dropping those beyond its room,
  // and notes line errors and a vanished device; with countArrival, what it brings tells how
  // many characters the line hands over at once.
  void takeIn(bool countArrival = true);
  // Puts received bytes (marks included) into the buffer, noting damage and overflow.
  void absorb(const unsigned char* raw, std::size_t count);
  // Sets lineError, keeping the first fault since the last report.
  void damaged(DeviceFailure::Fault fault);
  void lookAtErrorCounts();
  // With more characters expected and the line handing them over as they come (a few at a
  // time), sleeps until all can have arrived, or until a wake-up descriptor is readable or the
  // deadline passes; false when there is nothing to sleep for.
  bool sleepWhileArriving(const ReceiveWait& wait);
  // How long a wait until the deadline may sleep; nothing for no deadline.
  WaitTime waitTime(const Deadline& deadline);
  // The descriptors a wait watches: the caller's, and the clock's where a wait with a deadline
  // must watch it (see TickClock::wakeFd).
  std::span<const int> wakeSet(const ReceiveWait& wait);
  // After a wake-up, which may have been the clock's alone: true when one of the caller's
  // descriptors is readable or the deadline has passed.
  bool waitOver(const ReceiveWait& wait);
  // Sleeps until one of the caller's descriptors is readable or the deadline passes; without
  // either, for ever.
  void sleepForWake(const ReceiveWait& wait);

  TickClock& clock_;

  const std::function<void()> deviceVanished_;
  SerialPort* port_ = nullptr;
  ByteRing buffer_;  // receiveBuffer
  bool overflowed_ = false;
  bool lineError_ = false;
  bool goneReported_ = false;                  // the vanished device has been reported
  bool goneNow_ = false;                       // lineError stands for the device gone
  std::optional<DeviceFailure::Fault> fault_;  // the damage behind lineError
  unsigned speed_ = 0;                         // the line's speed, bit/s
  ParmrkDecoder decoder_;
  std::vector<ReceivedChar> decoded_;
  std::optional<ErrorCounts> counted_;  // the driver's error totals as last looked at
  std::size_t expected_ = 0;            // characters said to be on their way
  bool ahead_ = false;             // none of them has come yet: the next reply, announced ahead
  bool sleepAhead_ = false;        // a sleep for that reply is tried
  unsigned aheadSkips_ = 0;        // replies announced ahead still to wait for at the device
  TickClock::TimePoint aheadEnd_;  // when the reply slept for can have come whole
  std::size_t lastArrival_ = 0;    // bytes brought by the last take-in that found any
  TickClock::TimePoint tookInAt_;  // when the driver was last emptied
  std::chrono::nanoseconds characterTime_{0};  // one character on the wire
  std::vector<int> wakeSet_;                   // see wakeSet
};

}  // namespace dorvane
