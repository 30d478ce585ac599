// The stderr line after the error trap: which device and why, from what the RunError carries.
#include "failure_reason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace dorvane {
namespace {

DeviceFailure os(int error, std::string group = "") {
  DeviceFailure failure;
  failure.kind = DeviceFailure::Kind::osRefused;
  failure.device = "/dev/ttyUSB0";
  failure.osError = error;
  failure.group = std::move(group);
  return failure;
}

DeviceFailure held(long pid, std::string name) {
  DeviceFailure failure;
  failure.kind = DeviceFailure::Kind::heldByOther;
  failure.holderPid = pid;
  failure.holderName = std::move(name);
  return failure;
}

DeviceFailure lineOff(const char* line, unsigned timeoutMs) {
  DeviceFailure failure;
  failure.kind = DeviceFailure::Kind::lineOff;
  failure.line = line;
  failure.timeoutMs = timeoutMs;
  return failure;
}

DeviceFailure kind(DeviceFailure::Kind kind) {
  DeviceFailure failure;
  failure.kind = kind;
  return failure;
}

DeviceFailure fault(DeviceFailure::Fault fault) {
  DeviceFailure failure = kind(DeviceFailure::Kind::lineError);
  failure.fault = fault;
  return failure;
}

struct Case {
  const char* name;
  RunError error;
  const char* line;
};

TEST(FailureReasonTest, TheLineSaysWhichDeviceAndWhyInTheOperatorsWords) {
  const std::vector<Case> cases = {
      {"no permission", RunError(kDeviceUnavailable, os(EACCES)),
       "dorvane: /dev/ttyUSB0: Permission denied (is your user in the dialout group?)\n"},
      {"the device's own group", RunError(kDeviceUnavailable, os(EACCES, "uucp")),
       "dorvane: /dev/ttyUSB0: Permission denied (is your user in the uucp group?)\n"},
      {"missing", RunError(kDeviceUnavailable, os(ENOENT)),
       "dorvane: /dev/ttyUSB0: No such file or directory (dorvane --probe lists the serial "
       "ports)\n"},
      {"busy, no holder found", RunError(kDeviceUnavailable, os(EBUSY)),
       "dorvane: /dev/ttyUSB0: Device or resource busy\n"},
      {"held", RunError(kDeviceUnavailable, held(1234, "flrig")),
       "dorvane: /dev/ttyS0: held by another program (pid 1234, flrig)\n"},
      {"held by someone unknown", RunError(kDeviceUnavailable, held(0, "")),
       "dorvane: /dev/ttyS0: held by another program\n"},
      {"no DSR", RunError(kDeviceTimeout, lineOff("DSR", 80)),
       "dorvane: /dev/ttyS0: no DSR from the radio's interface within 0.1 s (see --no-dsr)\n"},
      {"no CTS", RunError(kDeviceTimeout, lineOff("CTS", 1000)),
       "dorvane: /dev/ttyS0: no CTS from the radio's interface within 1 s (see --no-cts)\n"},
      {"gone", RunError(kDeviceIoError, kind(DeviceFailure::Kind::vanished)),
       "dorvane: /dev/ttyS0: the device went away\n"},
      {"framing", RunError(kDeviceIoError, fault(DeviceFailure::Fault::framing)),
       "dorvane: /dev/ttyS0: line error: framing errors (is the radio set to 38400 bit/s?)\n"},
      {"a break", RunError(kDeviceIoError, fault(DeviceFailure::Fault::brk)),
       "dorvane: /dev/ttyS0: line error: a break (is the cable plugged in and the radio on?)\n"},
      {"overrun", RunError(kDeviceIoError, fault(DeviceFailure::Fault::overrun)),
       "dorvane: /dev/ttyS0: line error: characters lost in the host (overrun)\n"},
      {"no serial device", RunError(kDeviceUnavailable, kind(DeviceFailure::Kind::notSerial)),
       "dorvane: /dev/ttyS0: not a serial device\n"},
      {"speed refused", RunError(kDeviceUnavailable, kind(DeviceFailure::Kind::speedRefused)),
       "dorvane: /dev/ttyS0: does not take 38400 bit/s\n"},
      {"a line error without detail", RunError(kCommunicationBufferOverflow),
       "dorvane: /dev/ttyS0: Communication-buffer overflow (more characters came than dorvane "
       "could take in)\n"},
      {"not the line's", RunError(kOutOfStringSpace), "dorvane: Out of string space\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureReason(c.error, "/dev/ttyS0", 38400), c.line) << c.name;
  }
}

TEST(FailureReasonTest, ARunErrorKeepsItsFailureThroughCopies) {
  const RunError raised(kDeviceTimeout, lineOff("DSR", 80));
  const RunError copy = raised;
  ASSERT_NE(copy.failure(), nullptr);
  EXPECT_EQ(copy.failure(), raised.failure());
  EXPECT_STREQ(copy.failure()->line, "DSR");
  EXPECT_EQ(copy.number(), kDeviceTimeout);
  EXPECT_STREQ(copy.what(), "Device timeout");
  EXPECT_EQ(RunError(kDeviceTimeout).failure(), nullptr);
}

}  // namespace
}  // namespace dorvane
