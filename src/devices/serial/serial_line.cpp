// SPDX-License-Identifier: GPL-3.0-or-later
// SerialLine: the four operations on the one open line, made of the handshake (handshake.h),
// the transmit queue and its sending thread (transmitter.h) and the receiving side
// (receiver.h).
#include "devices/serial/serial_line.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "devices/serial/handshake.h"
#include "devices/serial/receiver.h"
#include "devices/serial/serial_port.h"
#include "devices/serial/tick_clock.h"
#include "devices/serial/transmitter.h"
#include "devices/text/run_error.h"

namespace dorvane {

namespace {

Text oneCharacter(unsigned char c) {
  const char byte = static_cast<char>(c);
  return Text(&byte, 1);
}

}  // namespace

struct SerialLine::Impl {
  Impl(SerialDevices& d, TickClock& c) : devices(d), clock(c) {}

  SerialDevices& devices;
  TickClock& clock;

  bool open = false;
  LineSettings settings;
  std::unique_ptr<SerialPort> port;
  Transmitter transmitter;
  Receiver receiver{clock, [this] { transmitter.deviceVanished(); }};

  // The buffers at the settings' sizes; RunError 7 when there is no room.
  void reserveBuffers();
  void releaseBuffers();
  // DTR on, speed and framing set, old input thrown away, RTS on.
  void setUpPort();
  // Drops DTR and RTS and releases the port and the buffers.
  void giveUp();
  // The sending thread under way; RunError 7 when it cannot be made.
  void startSending();
  // A device gone (found by either side) or a line error raises 57, an overflow 69.
  void reportPendingError();
  // The oldest character, once errors are reported; nothing when the wait ended without one.
  std::optional<unsigned char> receive(ReceiveWait wait);
  // Lets the last character clear the wire before the lines drop: two character times, at
  // least 20 ms.
  void letTheLastCharacterGo();
  // Takes in and drops what the radio still sends of the replies owed (see closeLine).
  void letTheRadioFinish(std::size_t replies, std::size_t characters);
};

namespace {

// How long a radio may be quiet before a reply it owes: a late one answers within it.
constexpr std::chrono::milliseconds kLateReply{200};

}  // namespace

void SerialLine::Impl::reserveBuffers() {
  try {
    receiver.reserve(settings);
    transmitter.reserve(settings.transmitBufferSize);
  } catch (const std::bad_alloc&) {
    releaseBuffers();
    throw RunError(kOutOfMemory);
  }
}

void SerialLine::Impl::releaseBuffers() {
  receiver.release();
  transmitter.release();
}

void SerialLine::Impl::setUpPort() {
  try {
    port->setDtr(true);
    port->configure(settings);
    port->discardInput();
    receiver.start(*port);
    port->setRts(true);
  } catch (...) {
    giveUp();
    throw;
  }
}

void SerialLine::Impl::giveUp() {
  port->setDtr(false);
  port->setRts(false);
  port.reset();
  releaseBuffers();
}

void SerialLine::Impl::startSending() {
  try {
    transmitter.startSending(*port, clock, runningTimeouts(settings));
  } catch (const std::system_error&) {
    transmitter.stopSending();
    giveUp();
    throw RunError(kOutOfMemory);
  }
}

void SerialLine::Impl::reportPendingError() {
  if (transmitter.deviceGone()) receiver.deviceGone();
  receiver.reportPendingError();
}

std::optional<unsigned char> SerialLine::Impl::receive(ReceiveWait wait) {
  receiver.catchUp();
  while (true) {
    reportPendingError();
    if (const auto c = receiver.take()) return c;
    if (!receiver.waitForArrival(wait)) return std::nullopt;
  }
}

void SerialLine::Impl::letTheRadioFinish(std::size_t replies, std::size_t characters) {
  using Duration = std::chrono::steady_clock::duration;
  const std::uint32_t bits = static_cast<std::uint32_t>(characterBits(settings));
  const Duration charTime =
      std::chrono::microseconds((bits * 1'000'000ULL + settings.speed - 1) / settings.speed);
  const TickClock::TimePoint start = clock.now();
  const TickClock::TimePoint latest = start + charTime * static_cast<long>(characters + 1) +
                                      Duration(kLateReply) * static_cast<long>(replies);
  TickClock::TimePoint last = start;
  std::size_t came = 0;
  while (true) {
    if (transmitter.deviceGone() || receiver.gone()) return;  // nothing more will come
    // What has come is taken in and dropped, without waiting.
    try {
      while (receive(ReceiveWait{{}, clock.now()})) {
        ++came;
        last = clock.now();
      }
    } catch (const RunError&) {
      // A damaged character, an overflow or the device gone: looked at again above.
      last = clock.now();
    }
    const TickClock::TimePoint now = clock.now();
    const Duration quiet = came >= characters ? charTime : Duration(kLateReply);
    if (now >= last + quiet || now >= latest) return;
    clock.sleepUntil(std::min({now + charTime, last + quiet, latest}), {});
  }
}

void SerialLine::Impl::letTheLastCharacterGo() {
  const std::uint32_t bits = static_cast<std::uint32_t>(characterBits(settings));
  const std::uint32_t ms = (2 * bits * 1000 + settings.speed - 1) / settings.speed;
  clock.pause(std::chrono::milliseconds(std::max<std::uint32_t>(20, ms)));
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
  d.settings = readLineSettings(settingsText);
  d.reserveBuffers();
  try {
    d.port = d.devices.openPort(d.settings.port);
  } catch (...) {
    d.releaseBuffers();
    throw;
  }
  if (!d.port) {
    d.releaseBuffers();
    throw RunError(kDeviceUnavailable);
  }
  d.setUpPort();
  const Timeouts opening = openingTimeouts(d.settings);
  if (!waitForLines(*d.port, d.clock, opening)) {
    DeviceFailure failure = lineOffFailure(*d.port, opening);
    d.giveUp();
    throw RunError(kDeviceTimeout, std::move(failure));
  }
  d.startSending();
  d.open = true;
}

void SerialLine::sendText(const Text& text) {
  Impl& d = *impl_;
  if (!d.open) throw RunError(kDeviceUnavailable);
  const auto* chars = reinterpret_cast<const unsigned char*>(text.view().data());
  // With the lines on and room for the whole text, it goes into the queue in one step; else
  // character by character, each waiting as it must.
  if (!d.transmitter.offerAtOnce(chars, text.length())) {
    for (std::size_t i = 0; i < text.length(); ++i) {
      if (!d.transmitter.offer(chars[i])) {
        throw RunError(kDeviceTimeout, lineOffFailure(*d.port, runningTimeouts(d.settings)));
      }
    }
  }
  d.transmitter.sendQueued();
}

Text SerialLine::receiveChar() {
  Impl& d = *impl_;
  if (!d.open) throw RunError(kDeviceUnavailable);
  // With nothing but the device to wait on, only a character ends the wait.
  return oneCharacter(*d.receive(ReceiveWait{}));
}

Text SerialLine::receiveCharOrWake(std::span<const int> wakeFds, Deadline deadline) {
  Impl& d = *impl_;
  if (!d.open) throw RunError(kDeviceUnavailable);
  // A character already waiting needs no deadline.
  d.receiver.catchUp();
  d.reportPendingError();
  if (const auto c = d.receiver.take()) return oneCharacter(*c);
  const std::optional<unsigned char> c = d.receive(ReceiveWait{wakeFds, deadline});
  return c ? oneCharacter(*c) : Text();
}

TickClock::TimePoint SerialLine::now() {
  return impl_->clock.now();
}

void SerialLine::expectChars(std::size_t count, bool ahead) {
  impl_->receiver.expectChars(count, ahead);
}

void SerialLine::closeLine(std::size_t repliesOwed, std::size_t charactersOwed) {
  Impl& d = *impl_;
  if (!d.open) return;
  d.open = false;
  const bool drained = d.transmitter.drain();
  d.letTheLastCharacterGo();
  if (repliesOwed > 0) d.letTheRadioFinish(repliesOwed, charactersOwed);
  d.transmitter.discardQueued();
  d.transmitter.stopSending();
  d.port->setDtr(false);
  d.port->setRts(false);
  if (!drained) d.port->discardOutput();
  d.port.reset();
  d.releaseBuffers();
}

}  // namespace dorvane
