// RunError: the one error that a failing device or tracker operation raises.
#pragma once

#include <cstdint>
#include <exception>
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

// Making one takes no storage, so it can report that storage has run out.
class RunError : public std::exception {
 public:
  // An error with its number and the message text that belongs to it.
  explicit RunError(std::uint16_t number) noexcept : number_(number) {}
  std::uint16_t number() const noexcept { return number_; }
  const char* what() const noexcept override { return errorMessage(number_); }
  std::string message() const { return what(); }

 private:
  std::uint16_t number_;
};

}  // namespace dorvane
