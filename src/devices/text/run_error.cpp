// SPDX-License-Identifier: GPL-3.0-or-later
// RunError and the message texts of the error numbers.
#include "devices/text/run_error.h"

#include <new>
#include <utility>

namespace dorvane {

// Maps error numbers to fixed message texts and attaches optional failure details to a RunError.
// The texts are string literals, so what() needs no storage to return them.
const char* errorMessage(std::uint16_t number) noexcept {
  switch (number) {
    case kIllegalFunctionCall:
      return "Illegal function call";
    case kOverflow:
      return "Overflow";
    case kOutOfMemory:
      return "Out of memory";
    case kTypeMismatch:
      return "Type mismatch";
    case kOutOfStringSpace:
      return "Out of string space";
    case kDeviceTimeout:
      return "Device timeout";
    case kFileAlreadyOpen:
      return "File already open";
    case kDeviceIoError:
      return "Device I/O error";
    case kBadFileName:
      return "Bad file name";
    case kDeviceUnavailable:
      return "Device unavailable";
    case kCommunicationBufferOverflow:
      return "Communication-buffer overflow";
  }
  return "";
}

RunError::RunError(std::uint16_t number, DeviceFailure failure) noexcept : number_(number) {
  try {
    // Copies of the error share this one const object. When storage runs out, failure_ stays null
    // and the number still gets through; an exception leaving this noexcept constructor would end
    // the program.
    failure_ = std::make_shared<const DeviceFailure>(std::move(failure));
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace dorvane
