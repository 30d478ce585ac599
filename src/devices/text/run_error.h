// SPDX-License-Identifier: GPL-3.0-or-later
// RunError: the one error that a failing device or tracker operation raises, and what a failing
// device can say about why, for the operator.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace dorvane {

// Error numbers used by the device services.
enum ErrorNumber : std::uint16_t {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kTypeMismatch = 13,
  kOutOfStringSpace = 14,
  kDeviceTimeout = 24,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kBadFileName = 64,
  kDeviceUnavailable = 68,
  kCommunicationBufferOverflow = 69,
};

// The message text that belongs to an error number ("" for a number without one).
const char* errorMessage(std::uint16_t number) noexcept;

// Why a device failed (the serial device, or the terminal the screen goes to), in terms the
// operator can act on. Only the fields of its kind mean anything; `device` is "" where the
// raiser does not know the device's name.
struct DeviceFailure {
  enum class Kind : std::uint8_t {
    osRefused,        // the OS refused to open or set up the device: osError
    heldByOther,      // another program holds it: holderPid and holderName, 0 and "" when unknown
    inUse,            // another program has it open: holderPid and holderName ("" when unknown)
    notSerial,        // the device is no serial device
    speedRefused,     // the device does not take the line speed: speed
    settingsRefused,  // the device does not take raw 8-bit settings
    lineOff,          // a watched input line stayed off: line ("CTS", "DSR", "CD"), timeoutMs
    vanished,         // the device went away while open
    lineError,        // a character arrived damaged: fault, speed
    ownTerminal,      // the device is the program's own terminal
    ptyMaster,        // the device is the master side of a pseudo-terminal
    outputRefused,    // the screen's output refused a write for good: osError
    echoes,           // what is sent to the device comes back as sent
  };
  enum class Fault : std::uint8_t { framing, overrun, brk };

  Kind kind = Kind::osRefused;
  std::string device;
  int osError = 0;    // errno
  std::string group;  // osRefused for want of permission: the device's group, when joinable
  long holderPid = 0;
  std::string holderName;  // the holder's command name
  const char* line = "";
  unsigned timeoutMs = 0;
  Fault fault = Fault::framing;
  unsigned speed = 0;  // bit/s
};

// Making one without a DeviceFailure takes no storage, so it can report that storage has run
// out; copies never take any.
class RunError : public std::exception {
 public:
  // An error with its number and the message text that belongs to it.
  explicit RunError(std::uint16_t number) noexcept : number_(number) {}
  // The same, with why the device failed; without storage for it, the error goes without it.
  RunError(std::uint16_t number, DeviceFailure failure) noexcept;
  std::uint16_t number() const noexcept { return number_; }
  const char* what() const noexcept override { return errorMessage(number_); }
  std::string message() const { return what(); }
  // Why the device failed, or nothing when the error does not say.
  const DeviceFailure* failure() const noexcept { return failure_.get(); }

 private:
  std::uint16_t number_;
  std::shared_ptr<const DeviceFailure> failure_;
};

}  // namespace dorvane
