// SPDX-License-Identifier: GPL-3.0-or-later
// The stderr line after the error trap: which device and why, from what the RunError carries.
#include "failure_reason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "devices/serial/serial_line.h"
#include "support/fake_serial_port.h"

namespace dorvane {
namespace {

// Checks how failureReason turns a RunError into the one line for stderr, given a port name and a
// speed to fall back on. The small functions build a DeviceFailure of one kind each, which a table
// wraps in RunErrors and compares with the full text. A second test checks that the failure stays
// attached when the error is copied. The last one lets a SerialLine fail on a fake device and
// sends the error it throws through the same function, so that the line's real failures are
// covered as well as the hand-made ones.
DeviceFailure os(int error, std::string group = "") {
  DeviceFailure failure;
  failure.kind = DeviceFailure::Kind::osRefused;
  // Differs from the /dev/ttyS0 that the table's loop passes in, so the expected lines show that a
  // device named in the failure goes before the caller's.
  failure.device = "/dev/ttyUSB0";
  failure.osError = error;
  // Empty when there is no group to suggest; the hint for EACCES then speaks of access or a udev
  // rule instead of naming a group.
  failure.group = std::move(group);
  return failure;
}

// Leaves device empty, so the line names the caller's port. A pid of 0 with an empty name means
// the holder is unknown, and the bracket with both is dropped.
DeviceFailure held(long pid, std::string name) {
  DeviceFailure failure;
  failure.kind = DeviceFailure::Kind::heldByOther;
  failure.holderPid = pid;
  failure.holderName = std::move(name);
  return failure;
}

// Takes pid and name from held() and then changes the kind, which must come after that call. Here
// an empty name becomes "another program", but the pid is still shown.
DeviceFailure inUse(long pid, std::string name) {
  DeviceFailure failure = held(pid, std::move(name));
  failure.kind = DeviceFailure::Kind::inUse;
  failure.device = "/dev/ttyUSB0";
  return failure;
}

// The time is shown in seconds and never as zero: 80 ms and 8 ms both come out as 0.1 s, and 1000
// ms as 1 s.
DeviceFailure lineOff(const char* line, unsigned timeoutMs) {
  DeviceFailure failure;
  failure.kind = DeviceFailure::Kind::lineOff;
  failure.line = line;
  failure.timeoutMs = timeoutMs;
  return failure;
}

// For kinds that need no detail; the other fields keep their defaults. Inside the body the name
// means the parameter, not this function.
DeviceFailure kind(DeviceFailure::Kind kind) {
  DeviceFailure failure;
  failure.kind = kind;
  return failure;
}

DeviceFailure fault(DeviceFailure::Fault fault) {
  // The parameter here is called fault, so kind still means the function above.
  DeviceFailure failure = kind(DeviceFailure::Kind::lineError);
  failure.fault = fault;
  return failure;
}

DeviceFailure outputRefused(int error) {
  DeviceFailure failure = kind(DeviceFailure::Kind::outputRefused);
  // Not a serial port at all: the device field is what keeps the radio's port out of a message
  // about the screen.
  failure.device = "standard output";
  failure.osError = error;
  return failure;
}

struct Case {
  const char* name;
  RunError error;
  // The complete line with its line end, compared exactly.
  const char* line;
};

TEST(FailureReasonTest, TheLineSaysWhichDeviceAndWhyInTheOperatorsWords) {
  const std::vector<Case> cases = {
      {"no permission, no group to join", RunError(kDeviceUnavailable, os(EACCES)),
       "dorvane: /dev/ttyUSB0: Permission denied (ask for access to /dev/ttyUSB0, or add a udev "
       "rule)\n"},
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
      {"in use", RunError(kDeviceUnavailable, inUse(1234, "rigctld")),
       "dorvane: /dev/ttyUSB0: in use by rigctld (pid 1234)\n"},
      {"in use by a program whose name cannot be read", RunError(kDeviceUnavailable, inUse(99, "")),
       "dorvane: /dev/ttyUSB0: in use by another program (pid 99)\n"},
      {"no DSR", RunError(kDeviceTimeout, lineOff("DSR", 80)),
       "dorvane: /dev/ttyS0: no DSR from the radio's interface within 0.1 s (see --no-dsr)\n"},
      {"no DSR, a timeout under a tick", RunError(kDeviceTimeout, lineOff("DSR", 8)),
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
      {"settings refused", RunError(kDeviceUnavailable, kind(DeviceFailure::Kind::settingsRefused)),
       "dorvane: /dev/ttyS0: does not take the line's settings (raw 8-bit characters, no flow "
       "control)\n"},
      {"the program's own terminal",
       RunError(kDeviceUnavailable, kind(DeviceFailure::Kind::ownTerminal)),
       "dorvane: /dev/ttyS0: is dorvane's own terminal, not the radio's serial port (dorvane "
       "--probe lists the serial ports)\n"},
      {"a pty master", RunError(kDeviceUnavailable, kind(DeviceFailure::Kind::ptyMaster)),
       "dorvane: /dev/ttyS0: is the master side of a pseudo-terminal, not a serial port (a "
       "radio on a pty is on its other side, /dev/pts/N)\n"},
      {"an echoing line", RunError(kDeviceIoError, kind(DeviceFailure::Kind::echoes)),
       "dorvane: /dev/ttyS0 echoes what dorvane sends: a loopback plug, or an interface with "
       "echo on\n"},
      {"the screen's output closed", RunError(kDeviceIoError, outputRefused(EPIPE)),
       "dorvane: standard output: Broken pipe\n"},
      {"a line error without detail", RunError(kCommunicationBufferOverflow),
       "dorvane: /dev/ttyS0: Communication-buffer overflow (more characters came than dorvane "
       "could take in)\n"},
      {"not the line's", RunError(kOutOfStringSpace), "dorvane: Out of string space\n"},
  };
  for (const Case& c : cases) {
    // The port and the speed are what the line falls back on. The 38400 appears in the rows for
    // framing errors and a refused speed. Without a DeviceFailure the error's number decides: a
    // buffer overflow still names the port, while running out of string space does not.
    EXPECT_EQ(failureReason(c.error, "/dev/ttyS0", 38400), c.line) << c.name;
  }
}

TEST(FailureReasonTest, ARunErrorKeepsItsFailureThroughCopies) {
  const RunError raised(kDeviceTimeout, lineOff("DSR", 80));
  const RunError copy = raised;
  // Stops the test on null, as the lines below read through this pointer.
  ASSERT_NE(copy.failure(), nullptr);
  // Compares addresses: the copy refers to the same failure and not to an equal one.
  EXPECT_EQ(copy.failure(), raised.failure());
  EXPECT_STREQ(copy.failure()->line, "DSR");
  EXPECT_EQ(copy.number(), kDeviceTimeout);
  EXPECT_STREQ(copy.what(), "Device timeout");
  // An error raised with a number alone has no failure, so callers have to expect null.
  EXPECT_EQ(RunError(kDeviceTimeout).failure(), nullptr);
}

// What the stderr line says when the serial line fails on a fake device in each way an operator
// meets: the failure travels in the RunError from the line to the line on stderr.
TEST(FailureReasonTest, TheSerialLinesFailuresReachTheLineWithTheirReason) {
  using testing::FakeSerialDevice;
  struct Row {
    const char* name;
    std::function<void(FakeSerialDevice&)> before;              // done to the device before opening
    std::function<void(FakeSerialDevice&, SerialLine&)> after;  // the open line's failing use
    // The timeouts are part of this text: DS8 is reported as 0.1 s and CD100 as 1 s.
    const char* settings;
    std::uint16_t number;
    // Only the part after the device; the loop adds the prefix and the line end.
    const char* reason;
  };
  const auto none = [](FakeSerialDevice&) {};
  // A row with nullptr for its second function must fail while opening. The CTS row has its line
  // off from the start but still opens, and fails only when text is sent.
  const std::vector<Row> rows = {
      {"DSR off at opening", [](FakeSerialDevice& d) { d.setDsr(false); }, nullptr,
       "com1:4800,N,8,2,DS8", kDeviceTimeout,
       "no DSR from the radio's interface within 0.1 s (see --no-dsr)"},
      {"CD off at opening", [](FakeSerialDevice& d) { d.setCd(false); }, nullptr,
       "com1:4800,N,8,2,CD100", kDeviceTimeout, "no CD from the radio's interface within 1 s"},
      {"CTS off while sending", [](FakeSerialDevice& d) { d.setCts(false); },
       [](FakeSerialDevice&, SerialLine& line) { line.sendText("IF;"); }, "com1:4800,N,8,2,DS8",
       kDeviceTimeout, "no CTS from the radio's interface within 1 s (see --no-cts)"},
      {"pulled out", none,
       [](FakeSerialDevice& d, SerialLine& line) {
         d.vanish();
         line.receiveChar();
       },
       "com1:4800,N,8,2,DS8", kDeviceIoError, "the device went away"},
      {"framing error", none,
       [](FakeSerialDevice& d, SerialLine& line) {
         // The length is given because the text holds a NUL, at which a plain literal would end.
         // FF 00 and a character is how a terminal with PARMRK set marks one that came with a
         // framing or parity error.
         d.arrive(std::string("\xff\0A", 3));
         line.receiveChar();
       },
       "com1:38400,N,8,2,DS8", kDeviceIoError,
       "line error: framing errors (is the radio set to 38400 bit/s?)"},
      {"break", none,
       [](FakeSerialDevice& d, SerialLine& line) {
         // The same mark with a NUL as the character, which stands for a break.
         d.arrive(std::string("\xff\0\0", 3));
         line.receiveChar();
       },
       "com1:4800,N,8,2,DS8", kDeviceIoError,
       "line error: a break (is the cable plugged in and the radio on?)"},
      {"overrun", none,
       [](FakeSerialDevice& d, SerialLine& line) {
         // An overrun leaves no mark among the bytes: the character that follows is a good one,
         // and the raised count alone has to make the read fail.
         d.countOverrun();
         d.arrive("A");
         line.receiveChar();
       },
       "com1:4800,N,8,2,DS8", kDeviceIoError, "line error: characters lost in the host (overrun)"},
  };
  for (const Row& row : rows) {
    // New for each row, so a line switched off or a device that vanished does not carry over to
    // the next.
    FakeSerialDevice device;
    testing::FakeSerialDevices devices(device);
    testing::FakeTickClock clock;
    SerialLine line(devices, clock);
    // Has to come before openLine, since the DSR and CD rows need their line off while the port is
    // being opened.
    row.before(device);
    try {
      line.openLine(row.settings);
      // Guards the call below, as calling an empty std::function throws std::bad_function_call,
      // which the handler for RunError would not catch.
      ASSERT_TRUE(row.after) << row.name << ": the line opened";
      row.after(device, line);
      // Reached only if neither the opening nor the use threw; without it such a row would pass
      // unnoticed.
      ADD_FAILURE() << row.name << ": nothing failed";
    } catch (const RunError& error) {
      EXPECT_EQ(error.number(), row.number) << row.name;
      // The framing row opens at 38400 and expects that speed in its reason although 4800 is
      // passed here, so the speed the line was opened with has to come along in the error.
      EXPECT_EQ(failureReason(error, "/dev/ttyUSB0", 4800),
                std::string("dorvane: /dev/ttyUSB0: ") + row.reason + "\n")
          << row.name;
    }
  }
}

}  // namespace
}  // namespace dorvane
