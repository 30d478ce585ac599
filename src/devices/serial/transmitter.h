// SPDX-License-Identifier: GPL-3.0-or-later
// Transmitter: the transmit queue and the sending thread that empties it at line speed, pausing
// while a watched line is off.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "devices/serial/byte_ring.h"
#include "devices/serial/handshake.h"

namespace dorvane {

class SerialPort;
class TickClock;

// Everything but the sending thread's own loop runs on the owner's thread; what the two share
// (the queue, what is in flight, the end, a vanished device) is under one lock.
class Transmitter {
 public:
  Transmitter() = default;
  ~Transmitter();  // stops the sending thread if it still runs
  Transmitter(const Transmitter&) = delete;
  Transmitter& operator=(const Transmitter&) = delete;

  // Room for capacity queued characters, the queue empty; std::bad_alloc when there is none.
  void reserve(std::size_t capacity);
  void release();
  // Starts the sending thread on the port, which with the clock outlives stopSending; the
  // lines are watched with the running timeouts. std::system_error when no thread can be made.
  void startSending(SerialPort& port, TickClock& clock, const Timeouts& running);
  // Ends the sending thread and every wait of the port, for good; the port may go afterwards.
  void stopSending();

  // Waits for the watched lines and for room in the queue, then queues c. False on a handshake
  // timeout, c not queued. Whatever waits is set going first, so it leaves meanwhile.
  bool offer(unsigned char c);
  // Queues all of chars at once when the watched lines are on and the queue has room for them;
  // false, nothing queued, when it would have to wait (then offer them one by one).
  bool offerAtOnce(const unsigned char* chars, std::size_t count);
  // Sets what offer queued going: handed straight to a device without control lines where
  // nothing else is on its way, else woken in the sending thread.
  void sendQueued();
  // Waits until the queue and the character in progress have gone; false on a handshake timeout.
  bool drain();
  // Throws away whatever is still queued.
  void discardQueued();

  // The device is gone (found by a read): what waits to be sent is dropped, now and later.
  void deviceVanished();
  // True once a read or a write found the device gone.
  bool deviceGone();

 private:
  void sendLoop();
  // Takes the next characters off the queue into sending_, once the lines allow and there are
  // any; false when the thread is to end.
  bool takeNext();
  // Writes sending_ and waits until it has left a device with control lines.
  IoStatus writeTaken();
  bool writeStraightThrough();
  void dropQueueAsGone();  // under mutex_

  SerialPort* port_ = nullptr;
  TickClock* clock_ = nullptr;
  Timeouts running_;
  bool oneAtATime_ = true;  // a device with control lines gets one character per write
  std::thread thread_;
  std::vector<unsigned char> sending_;   // the sending thread's characters in progress
  std::vector<unsigned char> straight_;  // the owner's characters on their way (sendQueued)

  std::mutex mutex_;
  std::condition_variable work_;      // the sending thread waits for characters or the end
  std::condition_variable progress_;  // offer and drain wait for the queue to move
  ByteRing queue_;
  std::size_t inFlight_ = 0;
  bool stopping_ = false;
  std::atomic<bool> vanished_{false};  // set under mutex_; read without it by deviceGone
};

}  // namespace dorvane
