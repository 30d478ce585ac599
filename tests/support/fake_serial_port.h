// SPDX-License-Identifier: GPL-3.0-or-later
// FakeSerialDevice: a serial device under the test's control (settable CTS, DSR and CD, bytes
// arriving on demand, recorded DTR/RTS changes and written bytes); FakeSerialDevices hands it
// out as port 1; FakeTickClock: ticks that move one per rest.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "devices/serial/serial_port.h"
#include "devices/serial/tick_clock.h"

namespace dorvane::testing {

class FakeSerialDevice {
 public:
  explicit FakeSerialDevice(bool hasModemLines = true);
  ~FakeSerialDevice();
  FakeSerialDevice(const FakeSerialDevice&) = delete;
  FakeSerialDevice& operator=(const FakeSerialDevice&) = delete;

  void setCts(bool on);
  void setDsr(bool on);
  void setCd(bool on);
  // DTR and RTS as another program left them, for the next port opened to find.
  void setOutputs(bool dtr, bool rts);
  // Bytes as the driver delivers them, in-band error marks included.
  void arrive(const std::string& raw);
  // Raises the driver's overrun count, as when a character was lost in the hardware.
  void countOverrun();
  // Reads and writes fail from now on, as when the adapter is pulled.
  void vanish();
  // While held, a write waits (the character stays in the act of being sent).
  void holdWrites(bool held);
  // A radio that answers as soon as the line is quiet: from now on, whenever a reader waits
  // for bytes and none are pending, and again after every write while it waits, `next` is
  // given all that was written so far and gives the bytes that arrive then ("" for none yet);
  // when it gives nothing at all, the device vanishes. Called on the reader's thread with the
  // device locked.
  void answerWhenQuiet(std::function<std::optional<std::string>(const std::string&)> next);

  // Waits up to timeoutMs until at least count bytes were written; what was written.
  std::string waitWritten(std::size_t count, int timeoutMs);
  // Waits up to timeoutMs until a write is waiting because writes are held.
  bool writerHeld(int timeoutMs);
  std::string written();
  // How often a reader has waited for bytes to arrive.
  int waits();
  // True while a reader sleeps waiting for bytes.
  bool readerWaiting();
  // How often a reader has looked for bytes without waiting.
  int looks();
  // "open", "DTR on", "configure", "discard input", "RTS on", "DTR off", "discard output",
  // "release", ... in the order they happened.
  std::vector<std::string> events();
  bool dtr();
  bool rts();

 private:
  friend class FakeSerialPort;
  // Wakes a reader: the condition variable and the reader's pipe. Called under mutex_.
  void changed();
  std::mutex mutex_;
  std::condition_variable changed_;
  int readerPipe_[2] = {-1, -1};  // a waiting reader sleeps in poll on it and the wake-up fds
  const bool hasModemLines_;
  ModemLines lines_{true, true, true};
  bool dtr_ = false;
  bool rts_ = false;
  std::string pending_;  // arrived, not yet read
  ErrorCounts counts_;
  std::uint64_t overrunsSeen_ = 0;  // overruns a wait for input has been woken for
  bool vanished_ = false;
  bool writesHeld_ = false;
  bool writerWaiting_ = false;
  std::function<std::optional<std::string>(const std::string&)> answer_;  // answerWhenQuiet
  bool readerWaiting_ = false;  // a reader sleeps in waitUntilReadable
  bool interrupted_ = false;
  int waits_ = 0;
  int looks_ = 0;
  std::string written_;
  std::vector<std::string> events_;
};

// Port 1 is the fake device; port 2 and a device marked absent are not present.
class FakeSerialDevices : public SerialDevices {
 public:
  explicit FakeSerialDevices(FakeSerialDevice& device) : device_(device) {}
  void setPresent(bool present) { present_ = present; }
  std::unique_ptr<SerialPort> openPort(int port) override;

 private:
  FakeSerialDevice& device_;
  bool present_ = true;
};

// Time stands still but for rest(), which moves it on to the next tick, and advance(); pause()
// takes no time. A wait that ends at a deadline sleeps until the time is moved past it (its
// wake-up descriptor tells it so). A sleep until a given time moves the time on to that time at
// once, unless sleeps are set to wait for the time: then it lasts until advance() has moved the
// time there. Safe from any thread.
class FakeTickClock : public TickClock {
 public:
  FakeTickClock();
  ~FakeTickClock() override;
  FakeTickClock(const FakeTickClock&) = delete;
  FakeTickClock& operator=(const FakeTickClock&) = delete;

  std::uint32_t ticks() override;
  void rest() override;
  void pause(std::chrono::milliseconds) override {}
  TimePoint now() override;
  WaitTime timeLeft(TimePoint deadline) override;
  void sleepUntil(TimePoint until, std::span<const int> wakeFds) override;
  int wakeFd() override { return pipe_[0]; }

  void advance(std::chrono::nanoseconds time);
  void sleepsWaitForTime(bool wait);
  // True while a sleep waits for the time to be moved on.
  bool sleeping();

 private:
  TimePoint nowLocked();  // under mutex_
  void moved();           // under mutex_: wakes a wait
  std::mutex mutex_;
  std::chrono::nanoseconds elapsed_;
  bool sleepsWait_ = false;
  bool sleeping_ = false;
  int pipe_[2] = {-1, -1};
};

}  // namespace dorvane::testing
