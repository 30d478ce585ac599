// SPDX-License-Identifier: GPL-3.0-or-later
// The transmit queue and its sending thread.
#include "devices/serial/transmitter.h"

#include <pthread.h>

#include <chrono>

#include "devices/serial/serial_port.h"
#include "devices/serial/tick_clock.h"

namespace dorvane {

namespace {

using namespace std::chrono_literals;

// How often a waiting thread looks again at lines that can change without telling anyone.
constexpr auto kLookAgain = 5ms;

void nameThread(std::thread& thread, const char* name) {
#ifdef __linux__
  pthread_setname_np(thread.native_handle(), name);
#else
  (void)thread;
  (void)name;
#endif
}

}  // namespace

Transmitter::~Transmitter() {
  // Destroying a std::thread that is still joinable would end the program.
  if (thread_.joinable()) stopSending();
}

void Transmitter::reserve(std::size_t capacity) {
  queue_.reserve(capacity);
  // A device without control lines is handed everything queued at once.
  sending_.reserve(capacity);
  sending_.clear();
  inFlight_ = 0;
  // stopSending() leaves this true, and a new thread would end at once if it stayed so.
  stopping_ = false;
  vanished_ = false;
}

void Transmitter::release() {
  queue_.release();
  sending_.clear();
  sending_.shrink_to_fit();
}

void Transmitter::startSending(SerialPort& port, TickClock& clock, const Timeouts& running) {
  port_ = &port;
  clock_ = &clock;
  running_ = running;
  // With modem lines, characters go singly, so that a watched line going off holds back all but
  // the one in hand.
  oneAtATime_ = port.hasModemLines();
  // Started last, because the thread reads the fields above without the lock.
  thread_ = std::thread([this] { sendLoop(); });
  nameThread(thread_, "dorvane-tx");
}

// The flag is set under the lock so that a thread about to wait cannot miss it. notify_all ends a
// wait for work and interrupt() a wait inside a write. port_ is cleared only after the join, as
// the thread uses it until then. Characters still queued are not sent.
void Transmitter::stopSending() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  if (port_ != nullptr) port_->interrupt();
  if (thread_.joinable()) thread_.join();
  port_ = nullptr;
  clock_ = nullptr;
}

bool Transmitter::offer(unsigned char c) {
  if (!allWatchedOn(port_->modemLines(), running_)) {
    work_.notify_one();
    if (!waitForLines(*port_, *clock_, running_)) return false;
  }
  std::unique_lock lock(mutex_);
  while (queue_.full()) {
    lock.unlock();
    // push() wakes nobody, so the thread is woken here to make room; the lock is let go first
    // because it needs it to take characters.
    work_.notify_one();
    if (!waitForLines(*port_, *clock_, running_)) return false;
    lock.lock();
    progress_.wait_for(lock, kLookAgain, [&] { return !queue_.full(); });
  }
  queue_.push(c);
  return true;
}

// All or nothing: with room for 3, a text of 4 queues none. It does not wake the sending thread;
// sendQueued() does.
bool Transmitter::offerAtOnce(const unsigned char* chars, std::size_t count) {
  if (!allWatchedOn(port_->modemLines(), running_)) return false;
  std::lock_guard lock(mutex_);
  if (queue_.room() < count) return false;
  for (std::size_t i = 0; i < count; ++i) queue_.push(chars[i]);
  return true;
}

void Transmitter::sendQueued() {
  // One wake-up of the sending thread for a whole text.
  if (oneAtATime_ || !writeStraightThrough()) work_.notify_one();
}

void Transmitter::deviceVanished() {
  std::lock_guard lock(mutex_);
  dropQueueAsGone();
}

bool Transmitter::deviceGone() {
  return vanished_.load();
}

// The caller holds mutex_. Waiters are woken because the empty queue now has room and drain()
// counts a vanished device as done.
void Transmitter::dropQueueAsGone() {
  vanished_ = true;
  queue_.clear();
  progress_.notify_all();
}

void Transmitter::sendLoop() {
  while (takeNext()) {
    const IoStatus status = writeTaken();
    {
      std::lock_guard lock(mutex_);
      // Cleared only after the write, so that drain() does not take characters still being written
      // for sent.
      inFlight_ = 0;
      if (status == IoStatus::vanished) dropQueueAsGone();
    }
    progress_.notify_all();
    if (status == IoStatus::interrupted) return;
  }
}

bool Transmitter::takeNext() {
  while (true) {
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return false;
      // What was queued after the device went is dropped, so the queue cannot fill up for good.
      if (vanished_) {
        queue_.clear();
        progress_.notify_all();
        continue;
      }
    }
    // Sending pauses, with no limit of its own, while a watched line is off.
    if (!allWatchedOn(port_->modemLines(), running_)) {
      std::unique_lock lock(mutex_);
      // Only stopping_ cuts this short; new characters do not, as they could not be sent yet.
      work_.wait_for(lock, kLookAgain, [&] { return stopping_; });
      continue;
    }
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) continue;  // sendQueued took it straight to the device
      const std::size_t take = oneAtATime_ ? 1 : queue_.size();
      for (std::size_t i = 0; i < take && !queue_.empty(); ++i) sending_.push_back(queue_.pop());
      inFlight_ = sending_.size();
    }
    progress_.notify_all();
    return true;
  }
}

IoStatus Transmitter::writeTaken() {
  std::size_t done = 0;
  IoStatus status = IoStatus::ok;
  while (done < sending_.size()) {
    const IoResult r = port_->writeSome(sending_.data() + done, sending_.size() - done);
    status = r.status;
    if (status != IoStatus::ok) break;
    done += r.count;
  }
  // Waits for the driver's queue to empty, so that the lines are looked at again before the next
  // character is handed over.
  if (status == IoStatus::ok && oneAtATime_) port_->waitUntilSent();
  sending_.clear();
  return status;
}

bool Transmitter::writeStraightThrough() {
  std::unique_lock lock(mutex_);
  // The sending thread is still writing earlier characters, and writing here could overtake them.
  // False from a queue that is not empty makes sendQueued() wake the thread instead.
  if (inFlight_ != 0 || vanished_) return queue_.empty();
  straight_.clear();
  while (!queue_.empty()) straight_.push_back(queue_.pop());
  // Set before the lock is let go, or drain() would see an empty queue and nothing under way.
  inFlight_ = straight_.size();
  lock.unlock();

  std::size_t done = 0;
  IoStatus status = IoStatus::ok;
  while (done < straight_.size()) {
    const IoResult r = port_->writeNow(straight_.data() + done, straight_.size() - done);
    status = r.status;
    // A count of 0 means the driver is full. If it took 6 of 10, the last 4 go back to the queue
    // for the sending thread.
    if (status != IoStatus::ok || r.count == 0) break;
    done += r.count;
  }

  lock.lock();
  inFlight_ = 0;
  if (status == IoStatus::vanished) {
    dropQueueAsGone();
  } else {
    // Only the owner's thread adds to the queue, so it is still empty: the rest keeps its order.
    for (std::size_t i = done; i < straight_.size(); ++i) queue_.push(straight_[i]);
  }
  const bool empty = queue_.empty();
  lock.unlock();
  progress_.notify_all();
  return empty;
}

// True once everything is handed over or the device has vanished, false when waitForLines() gives
// up. Without modem lines, the driver may still hold characters at that point.
bool Transmitter::drain() {
  std::unique_lock lock(mutex_);
  auto drained = [&] { return vanished_ || (queue_.empty() && inFlight_ == 0); };
  while (!drained()) {
    lock.unlock();
    if (!waitForLines(*port_, *clock_, running_)) return false;
    lock.lock();
    progress_.wait_for(lock, kLookAgain, drained);
  }
  return true;
}

// Characters already taken from the queue are not called back.
void Transmitter::discardQueued() {
  std::lock_guard lock(mutex_);
  queue_.clear();
}

}  // namespace dorvane
