// SerialLine: opening and closing the line with its handshake, the receive buffer, and the
// transmit queue emptied by a sending thread.
//
// Receiving runs on the driver's own buffering: the characters that arrive wait in the host's
// driver and are taken in only by receiveChar, which first moves everything the driver holds into
// receiveBuffer. Since nothing leaves the buffer between two receiveChar calls, the characters
// beyond receiveBufferSize in all are exactly those that arrived while it was full: they are
// dropped and set overflowed. Line errors and a vanished device are found in the same step, so
// they come before the characters still waiting. A waiting receiveChar sleeps in the driver's
// poll: one thread wakes per arrival, not a receiving thread and then the caller; for the rest
// of a reply of known length (expectChars) it wakes once for several.
#include "devices/serial/serial_line.h"

#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "devices/serial/parmrk_decoder.h"
#include "devices/serial/serial_port.h"
#include "devices/serial/termios_port.h"
#include "devices/serial/tick_clock.h"
#include "devices/text/run_error.h"

namespace dorvane {

namespace {

using namespace std::chrono_literals;

// How often a waiting thread looks again at lines that can change without telling anyone.
constexpr auto kLookAgain = 5ms;

// A fixed-capacity first-in first-out store of bytes.
class ByteRing {
 public:
  void reserve(std::size_t capacity) {
    storage_.assign(capacity, 0);
    clear();
  }
  void release() {
    storage_.clear();
    storage_.shrink_to_fit();
    clear();
  }
  void clear() {
    head_ = 0;
    count_ = 0;
  }
  bool empty() const { return count_ == 0; }
  bool full() const { return count_ == storage_.size(); }
  std::size_t size() const { return count_; }
  void push(unsigned char c) {
    storage_[(head_ + count_) % storage_.size()] = c;
    ++count_;
  }
  unsigned char pop() {
    const unsigned char c = storage_[head_];
    head_ = (head_ + 1) % storage_.size();
    --count_;
    return c;
  }

 private:
  std::vector<unsigned char> storage_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

// When a wait ends at the latest; nothing for no limit.
using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// Milliseconds left until the deadline, rounded up, for poll: -1 for no limit.
int pollTimeout(Deadline deadline) {
  if (!deadline) return -1;
  const auto left = *deadline - std::chrono::steady_clock::now();
  if (left <= left.zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// Sleeps until one of wakeFds is readable or until, whichever comes first.
void sleepUntil(std::chrono::steady_clock::time_point until, std::span<const int> wakeFds) {
  if (wakeFds.empty()) {
    std::this_thread::sleep_until(until);
    return;
  }
  std::vector<pollfd> fds;
  for (const int fd : wakeFds) fds.push_back({fd, POLLIN, 0});
  while (true) {
    const auto left = until - std::chrono::steady_clock::now();
    if (left <= left.zero()) return;
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(left);
    const timespec wait{static_cast<time_t>(whole.count()),
                        static_cast<long>((left - whole).count())};
    const int n = ppoll(fds.data(), fds.size(), &wait, nullptr);
    if (n > 0 || (n < 0 && errno != EINTR)) return;
  }
}

// Sleeps until one of wakeFds is readable or the deadline passes; without either, for ever.
void sleepForWake(std::span<const int> wakeFds, Deadline deadline) {
  std::vector<pollfd> fds;
  for (const int fd : wakeFds) fds.push_back({fd, POLLIN, 0});
  while (true) {
    const int n = poll(fds.data(), fds.size(), pollTimeout(deadline));
    if (n >= 0 || errno != EINTR) return;
  }
}

struct Timeouts {
  std::uint16_t cts = 0;
  std::uint16_t dsr = 0;
  std::uint16_t cd = 0;
};

bool allWatchedOn(const ModemLines& lines, const Timeouts& t) {
  return (t.cts == 0 || lines.cts) && (t.dsr == 0 || lines.dsr) && (t.cd == 0 || lines.cd);
}

// Waits until every watched line (timeout not 0) is on; false when one of them stays off until
// its timeout runs out. The elapsed time is 55 ms for each tick since the wait began.
bool waitForLines(SerialPort& port, TickClock& clock, const Timeouts& t) {
  if (allWatchedOn(port.modemLines(), t)) return true;
  const std::uint32_t start = clock.ticks();
  while (true) {
    const ModemLines lines = port.modemLines();
    if (allWatchedOn(lines, t)) return true;
    const std::uint64_t passed = static_cast<std::uint32_t>(clock.ticks() - start);
    const std::uint64_t elapsed = std::min<std::uint64_t>(passed * 55, 65535);
    if (t.cts != 0 && !lines.cts && t.cts <= elapsed) return false;
    if (t.dsr != 0 && !lines.dsr && t.dsr <= elapsed) return false;
    if (t.cd != 0 && !lines.cd && t.cd <= elapsed) return false;
    clock.rest();
  }
}

void nameThread(std::thread& thread, const char* name) {
#ifdef __linux__
  pthread_setname_np(thread.native_handle(), name);
#else
  (void)thread;
  (void)name;
#endif
}

}  // namespace

struct SerialLine::Impl {
  Impl(SerialDevices& d, TickClock& c) : devices(d), clock(c) {}

  std::unique_ptr<SerialDevices> ownDevices;
  std::unique_ptr<TickClock> ownClock;
  SerialDevices& devices;
  TickClock& clock;

  // Owned by the tracker's thread; settings and port are fixed while the sending thread runs.
  bool open = false;
  LineSettings settings;
  Timeouts running;
  std::unique_ptr<SerialPort> port;
  std::thread sender;
  std::vector<unsigned char> sending;  // the sending thread's characters in progress
  // The receiving side, on the tracker's thread only.
  ByteRing receiveBuffer;
  bool overflowed = false;
  bool lineError = false;
  bool vanishSeen = false;  // the vanished device has been reported
  ParmrkDecoder decoder;
  std::vector<ReceivedChar> decoded;
  std::optional<ErrorCounts> counted;  // the driver's error totals as last looked at
  std::size_t expected = 0;            // characters said to be on their way
  std::size_t lastArrival = 0;         // bytes brought by the last take-in that found any
  std::chrono::steady_clock::time_point tookInAt;  // when the driver was last emptied
  std::chrono::nanoseconds characterTime{0};       // one character on the wire

  // Shared with the sending thread, under mutex.
  std::mutex mutex;
  std::condition_variable work;      // the sending thread waits for characters or the end
  std::condition_variable progress;  // sendText and closeLine wait for the queue to move
  ByteRing transmitQueue;
  std::size_t inFlight = 0;
  bool stopping = false;
  bool vanished = false;  // found by either side

  void reserveBuffers();
  void releaseBuffers();
  void startThreads();
  void stopThreads();
  // Moves every character the driver holds into receiveBuffer, dropping those beyond its room,
  // and notes line errors and a vanished device.
  void takeIn();
  // Sleeps until the driver has characters, then takes them in as takeIn does; false when a
  // wake-up descriptor or the deadline ended the sleep first.
  bool waitAndTakeIn(std::span<const int> wakeFds, Deadline deadline);
  // With more characters expected and the line handing them over singly, sleeps while all but
  // the last two can arrive, or until a wake-up descriptor is readable or the deadline passes;
  // false when there is nothing to sleep for.
  bool sleepWhileArriving(std::span<const int> wakeFds, Deadline deadline);
  // The oldest received character once errors are reported; nothing when a wake-up descriptor
  // or the deadline ended the wait for one.
  std::optional<unsigned char> receive(std::span<const int> wakeFds, Deadline deadline);
  // Puts received bytes (marks included) into receiveBuffer, noting damage and overflow.
  void absorb(const unsigned char* raw, std::size_t count);
  // After taking in: the driver's error totals, and the device gone unless present.
  void settle(bool present);
  void lookAtErrorCounts();
  void sendLoop();
  // The device is gone: drop what waits to be sent; receiveChar reports it once. Called under
  // mutex.
  void deviceVanished();
  // Waits until the queue and the character in progress have gone; false on a handshake
  // timeout.
  bool drain();
  // On a device without control lines nothing can hold the line back, so when nothing else is on
  // its way the queue goes straight to the device from the caller's thread; what the device does
  // not take at once stays queued. True when the queue is empty afterwards.
  bool writeStraightThrough();
  std::vector<unsigned char> straight;  // the caller's characters on their way
};

void SerialLine::Impl::reserveBuffers() {
  receiveBuffer.reserve(settings.receiveBufferSize);
  transmitQueue.reserve(settings.transmitBufferSize);
  // A device without modem lines is handed everything queued at once.
  sending.reserve(settings.transmitBufferSize);
  sending.clear();
  decoder = ParmrkDecoder();
  decoded.clear();
  decoded.reserve(512);
  overflowed = false;
  lineError = false;
  vanishSeen = false;
  inFlight = 0;
  stopping = false;
  vanished = false;
}

void SerialLine::Impl::releaseBuffers() {
  receiveBuffer.release();
  transmitQueue.release();
  sending.clear();
  sending.shrink_to_fit();
}

void SerialLine::Impl::startThreads() {
  sender = std::thread([this] { sendLoop(); });
  nameThread(sender, "dorvane-tx");
}

void SerialLine::Impl::stopThreads() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  work.notify_all();
  port->interrupt();
  if (sender.joinable()) sender.join();
}

void SerialLine::Impl::deviceVanished() {
  vanished = true;
  transmitQueue.clear();
  progress.notify_all();
}

void SerialLine::Impl::takeIn() {
  unsigned char raw[512];
  IoResult r;
  std::size_t total = 0;
  do {
    r = port->readNow(raw, sizeof raw);
    if (r.status != IoStatus::ok) break;
    absorb(raw, r.count);
    total += r.count;
    // A short read emptied the driver.
  } while (r.count == sizeof raw);
  tookInAt = std::chrono::steady_clock::now();
  if (total > 0) lastArrival = total;
  settle(r.status == IoStatus::ok);
}

bool SerialLine::Impl::waitAndTakeIn(std::span<const int> wakeFds, Deadline deadline) {
  switch (port->waitUntilReadable(wakeFds, pollTimeout(deadline))) {
    case WaitEnd::readable:
      takeIn();
      return true;
    case WaitEnd::woken:
    case WaitEnd::timedOut:
      return false;
    case WaitEnd::interrupted:
    case WaitEnd::vanished:
      break;
  }
  settle(false);
  return true;
}

bool SerialLine::Impl::sleepWhileArriving(std::span<const int> wakeFds, Deadline deadline) {
  if (expected < 3 || lastArrival != 1) return false;
  // The first character not yet taken in ends after tookInAt, and every further one at least a
  // character time later: the last expected one cannot end before the moment slept to, which
  // is a character time short of the earliest it can.
  auto until = tookInAt + characterTime * static_cast<long>(expected - 2);
  if (deadline) until = std::min(until, *deadline);
  if (std::chrono::steady_clock::now() >= until) return false;
  sleepUntil(until, wakeFds);
  return true;
}

void SerialLine::Impl::absorb(const unsigned char* raw, std::size_t count) {
  decoded.clear();
  decoder.decode(raw, count, decoded);
  for (const ReceivedChar& c : decoded) {
    if (c.damaged) lineError = true;
    if (receiveBuffer.full()) {
      overflowed = true;
    } else {
      receiveBuffer.push(c.value);
    }
  }
}

void SerialLine::Impl::settle(bool present) {
  lookAtErrorCounts();
  if (!present) {
    std::lock_guard lock(mutex);
    deviceVanished();
  }
}

void SerialLine::Impl::lookAtErrorCounts() {
  if (!counted) return;
  if (const auto now = port->errorCounts()) {
    if (now->frame > counted->frame || now->overrun > counted->overrun || now->brk > counted->brk) {
      lineError = true;
    }
    counted = now;
  }
}

void SerialLine::Impl::sendLoop() {
  const bool oneAtATime = port->hasModemLines();
  while (true) {
    {
      std::unique_lock lock(mutex);
      work.wait(lock, [&] { return stopping || !transmitQueue.empty(); });
      if (stopping) return;
      if (vanished) {
        transmitQueue.clear();
        progress.notify_all();
        continue;
      }
    }
    // Sending pauses, with no limit of its own, while a watched line is off.
    if (!allWatchedOn(port->modemLines(), running)) {
      std::unique_lock lock(mutex);
      work.wait_for(lock, kLookAgain, [&] { return stopping; });
      continue;
    }
    {
      std::lock_guard lock(mutex);
      if (transmitQueue.empty()) continue;  // sendText took it straight to the device
      const std::size_t take = oneAtATime ? 1 : transmitQueue.size();
      for (std::size_t i = 0; i < take && !transmitQueue.empty(); ++i) {
        sending.push_back(transmitQueue.pop());
      }
      inFlight = sending.size();
    }
    progress.notify_all();

    std::size_t done = 0;
    IoStatus status = IoStatus::ok;
    while (done < sending.size()) {
      const IoResult r = port->writeSome(sending.data() + done, sending.size() - done);
      status = r.status;
      if (status != IoStatus::ok) break;
      done += r.count;
    }
    if (status == IoStatus::ok && oneAtATime) port->waitUntilSent();
    sending.clear();
    {
      std::lock_guard lock(mutex);
      inFlight = 0;
      if (status == IoStatus::vanished) deviceVanished();
    }
    progress.notify_all();
    if (status == IoStatus::interrupted) return;
  }
}

bool SerialLine::Impl::writeStraightThrough() {
  std::unique_lock lock(mutex);
  if (inFlight != 0 || vanished) return transmitQueue.empty();
  straight.clear();
  while (!transmitQueue.empty()) straight.push_back(transmitQueue.pop());
  inFlight = straight.size();
  lock.unlock();

  std::size_t done = 0;
  IoStatus status = IoStatus::ok;
  while (done < straight.size()) {
    const IoResult r = port->writeNow(straight.data() + done, straight.size() - done);
    status = r.status;
    if (status != IoStatus::ok || r.count == 0) break;
    done += r.count;
  }

  lock.lock();
  inFlight = 0;
  if (status == IoStatus::vanished) {
    deviceVanished();
  } else {
    // Only the caller's thread adds to the queue, so it is still empty: the rest keeps its order.
    for (std::size_t i = done; i < straight.size(); ++i) transmitQueue.push(straight[i]);
  }
  const bool empty = transmitQueue.empty();
  lock.unlock();
  progress.notify_all();
  return empty;
}

bool SerialLine::Impl::drain() {
  std::unique_lock lock(mutex);
  auto drained = [&] { return vanished || (transmitQueue.empty() && inFlight == 0); };
  while (!drained()) {
    lock.unlock();
    if (!waitForLines(*port, clock, running)) return false;
    lock.lock();
    progress.wait_for(lock, kLookAgain, drained);
  }
  return true;
}

SerialLine::SerialLine() {
  auto devices = std::make_unique<HostSerialDevices>();
  auto clock = std::make_unique<RealTickClock>();
  impl_ = std::make_unique<Impl>(*devices, *clock);
  impl_->ownDevices = std::move(devices);
  impl_->ownClock = std::move(clock);
}

SerialLine::SerialLine(SerialDevices& devices, TickClock& clock)
    : impl_(std::make_unique<Impl>(devices, clock)) {}

SerialLine::~SerialLine() {
  closeLine();
}

bool SerialLine::isOpen() const {
  return impl_->open;
}

void SerialLine::openLine(const Text& settingsText) {
  Impl& d = *impl_;
  if (d.open) throw RunError(kFileAlreadyOpen);
  const LineSettings settings = readLineSettings(settingsText);

  try {
    d.settings = settings;
    const int bits = 1 + settings.dataBits + (settings.parity == 'N' ? 0 : 1) + settings.stopBits;
    d.characterTime = std::chrono::nanoseconds(1'000'000'000LL * bits / settings.speed);
    d.expected = 0;
    d.lastArrival = 0;
    d.reserveBuffers();
  } catch (const std::bad_alloc&) {
    d.releaseBuffers();
    throw RunError(kOutOfMemory);
  }

  d.port = d.devices.openPort(settings.port);
  if (!d.port) {
    d.releaseBuffers();
    throw RunError(kDeviceUnavailable);
  }
  auto giveUp = [&d] {
    d.port->setDtr(false);
    d.port->setRts(false);
    d.port.reset();
    d.releaseBuffers();
  };

  try {
    d.port->setDtr(true);
    d.port->configure(settings);
    d.port->discardInput();
    d.counted = d.port->errorCounts();
    d.port->setRts(true);
  } catch (...) {
    giveUp();
    throw;
  }

  const Timeouts opening{0, settings.dsrTimeout != 0 ? settings.openTimeout : std::uint16_t{0},
                         settings.cdTimeout != 0 ? settings.openTimeout : std::uint16_t{0}};
  if (!waitForLines(*d.port, d.clock, opening)) {
    giveUp();
    throw RunError(kDeviceTimeout);
  }
  d.running = Timeouts{settings.ctsTimeout, settings.dsrTimeout, settings.cdTimeout};

  try {
    d.startThreads();
  } catch (const std::system_error&) {
    d.stopThreads();
    giveUp();
    throw RunError(kOutOfMemory);
  }
  d.open = true;
}

void SerialLine::sendText(const Text& text) {
  Impl& d = *impl_;
  if (!d.open) throw RunError(kDeviceUnavailable);
  // The sending thread is woken once the text is queued, or earlier whenever this thread may
  // have to wait, so that what is queued goes out meanwhile: one wake-up for a whole command.
  for (std::size_t i = 1; i <= text.length(); ++i) {
    if (!allWatchedOn(d.port->modemLines(), d.running)) {
      d.work.notify_one();
      if (!waitForLines(*d.port, d.clock, d.running)) throw RunError(kDeviceTimeout);
    }
    std::unique_lock lock(d.mutex);
    while (d.transmitQueue.full()) {
      lock.unlock();
      d.work.notify_one();
      if (!waitForLines(*d.port, d.clock, d.running)) throw RunError(kDeviceTimeout);
      lock.lock();
      d.progress.wait_for(lock, kLookAgain, [&] { return !d.transmitQueue.full(); });
    }
    d.transmitQueue.push(text.at(i));
  }
  if (d.port->hasModemLines() || !d.writeStraightThrough()) d.work.notify_one();
}

std::optional<unsigned char> SerialLine::Impl::receive(std::span<const int> wakeFds,
                                                       Deadline deadline) {
  // With characters already here, what has arrived since is taken in before one is handed out,
  // so that line errors and overflow come first; with none here, the wait below takes in what
  // is there, at once when something is.
  bool takeInFirst = !receiveBuffer.empty();
  bool maySleep = true;
  while (true) {
    if (!vanishSeen) {
      if (takeInFirst) takeIn();
      std::lock_guard lock(mutex);
      if (vanished) {
        vanishSeen = true;
        lineError = true;
      }
    }
    takeInFirst = false;
    if (lineError) {
      lineError = false;
      overflowed = false;
      throw RunError(kDeviceIoError);
    }
    if (overflowed) {
      overflowed = false;
      throw RunError(kCommunicationBufferOverflow);
    }
    if (!receiveBuffer.empty()) {
      const unsigned char c = receiveBuffer.pop();
      if (expected > 0) --expected;
      return c;
    }
    if (vanishSeen) {
      // Nothing will arrive from a device that is gone: only a wake-up or the deadline end the
      // wait, like any wait for a character that does not come.
      sleepForWake(wakeFds, deadline);
      return std::nullopt;
    }
    // An error the driver counted without a character to show for it comes before the wait.
    lookAtErrorCounts();
    if (lineError) continue;
    if (maySleep && sleepWhileArriving(wakeFds, deadline)) {
      maySleep = false;
      takeInFirst = true;
      continue;
    }
    if (!waitAndTakeIn(wakeFds, deadline)) return std::nullopt;
  }
}

Text SerialLine::receiveChar() {
  Impl& d = *impl_;
  if (!d.open) throw RunError(kDeviceUnavailable);
  // Without wake-up descriptors or a deadline only a character ends the wait.
  const char c = static_cast<char>(*d.receive({}, std::nullopt));
  return Text(&c, 1);
}

Text SerialLine::receiveCharOrWake(std::span<const int> wakeFds, int timeoutMs) {
  Impl& d = *impl_;
  if (!d.open) throw RunError(kDeviceUnavailable);
  Deadline deadline;
  if (timeoutMs >= 0) {
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  }
  const std::optional<unsigned char> c = d.receive(wakeFds, deadline);
  if (!c) return Text();
  const char one = static_cast<char>(*c);
  return Text(&one, 1);
}

void SerialLine::expectChars(std::size_t count) {
  impl_->expected = count;
}

void SerialLine::closeLine() {
  Impl& d = *impl_;
  if (!d.open) return;
  d.open = false;
  const bool drained = d.drain();
  // Lets the last character clear the wire before the lines drop: two character times, at
  // least 20 ms.
  const int charBits =
      1 + d.settings.dataBits + (d.settings.parity == 'N' ? 0 : 1) + d.settings.stopBits;
  const int charMs = (2 * charBits * 1000 + d.settings.speed - 1) / d.settings.speed;
  std::this_thread::sleep_for(std::chrono::milliseconds(std::max(20, charMs)));
  {
    std::lock_guard lock(d.mutex);
    d.transmitQueue.clear();
  }
  d.stopThreads();
  d.port->setDtr(false);
  d.port->setRts(false);
  if (!drained) d.port->discardOutput();
  d.port.reset();
  d.releaseBuffers();
}

}  // namespace dorvane
