// SPDX-License-Identifier: GPL-3.0-or-later
// Putting the operator's reason together from what a RunError carries.
#include "failure_reason.h"

#include <cerrno>
#include <cstring>

namespace dorvane {

namespace {

// A handshake timeout as the operator sees it: it runs out at the first 55 ms tick at or past
// it, given to a tenth of a second ("0.1 s", "1 s").
std::string seconds(unsigned timeoutMs) {
  // Rounds up to whole ticks: 100 ms takes 2 ticks (110 ms), 1000 ms takes 19 (1045 ms).
  const unsigned ticks = (timeoutMs + 54) / 55;
  // Adding 50 rounds to the nearest tenth: 110 ms gives 1 and 1045 ms gives 10, shown as "0.1 s"
  // and "1 s".
  const unsigned tenths = (ticks * 55 + 50) / 100;
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) {
    text.push_back('.');
    text.push_back(static_cast<char>('0' + tenths % 10));
  }
  return text + " s";
}

// Starts from the system's own text for the errno and adds a hint only for the errors listed here;
// any other errno keeps the plain text.
std::string osReason(const DeviceFailure& failure) {
  std::string reason = std::strerror(failure.osError);
  switch (failure.osError) {
    case EACCES:
    case EPERM:
      // A group to join only when the device has one that may use it (root's group cannot be
      // joined); otherwise the device's owner or a udev rule has to give access.
      if (!failure.group.empty()) {
        reason += " (is your user in the " + failure.group + " group?)";
      } else {
        reason += " (ask for access to " +
                  (failure.device.empty() ? "the device" : failure.device) +
                  ", or add a udev rule)";
      }
      break;
    // These errors can mean that the path leads to no working device, so the hint points to the
    // list of ports.
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case EIO:
      reason += " (dorvane --probe lists the serial ports)";
      break;
    default:
      break;
  }
  return reason;
}

// Only the framing text uses the speed, since two ends set to different speeds commonly show up as
// framing errors.
std::string lineFault(const DeviceFailure& failure) {
  const std::string speed = std::to_string(failure.speed);
  switch (failure.fault) {
    case DeviceFailure::Fault::framing:
      return "line error: framing errors (is the radio set to " + speed + " bit/s?)";
    case DeviceFailure::Fault::overrun:
      return "line error: characters lost in the host (overrun)";
    case DeviceFailure::Fault::brk:
      return "line error: a break (is the cable plugged in and the radio on?)";
  }
  // Reached only if fault holds a value outside its enumerators.
  return "line error";
}

}  // namespace

std::string deviceReason(const DeviceFailure& failure) {
  switch (failure.kind) {
    case DeviceFailure::Kind::osRefused:
      return osReason(failure);
    case DeviceFailure::Kind::heldByOther:
      if (failure.holderPid == 0) return "held by another program";
      return "held by another program (pid " + std::to_string(failure.holderPid) +
             (failure.holderName.empty() ? "" : ", " + failure.holderName) + ")";
    case DeviceFailure::Kind::inUse:
      return "in use by " + (failure.holderName.empty() ? "another program" : failure.holderName) +
             " (pid " + std::to_string(failure.holderPid) + ")";
    case DeviceFailure::Kind::notSerial:
      return "not a serial device";
    case DeviceFailure::Kind::speedRefused:
      return "does not take " + std::to_string(failure.speed) + " bit/s";
    case DeviceFailure::Kind::settingsRefused:
      return "does not take the line's settings (raw 8-bit characters, no flow control)";
    case DeviceFailure::Kind::lineOff: {
      const std::string line = failure.line;
      std::string text =
          "no " + line + " from the radio's interface within " + seconds(failure.timeoutMs);
      if (line == "DSR") text += " (see --no-dsr)";
      if (line == "CTS") text += " (see --no-cts)";
      return text;
    }
    case DeviceFailure::Kind::vanished:
      return "the device went away";
    case DeviceFailure::Kind::lineError:
      return lineFault(failure);
    case DeviceFailure::Kind::ownTerminal:
      return "is dorvane's own terminal, not the radio's serial port (dorvane --probe lists "
             "the serial ports)";
    case DeviceFailure::Kind::ptyMaster:
      return "is the master side of a pseudo-terminal, not a serial port (a radio on a pty "
             "is on its other side, /dev/pts/N)";
    case DeviceFailure::Kind::outputRefused:
      return std::strerror(failure.osError);
    case DeviceFailure::Kind::echoes:
      return "echoes what dorvane sends: a loopback plug, or an interface with echo on";
  }
  return "";
}

namespace {

// Errors that belong to the serial line, and so to its device.
bool lineErrorNumber(std::uint16_t number) {
  // Decides whether an error without failure details is reported with the device's name in front.
  // Numbers such as kTypeMismatch say nothing about the line and go without it.
  switch (number) {
    case kDeviceTimeout:
    case kFileAlreadyOpen:
    case kDeviceIoError:
    case kBadFileName:
    case kDeviceUnavailable:
    case kCommunicationBufferOverflow:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string failureReason(const RunError& error, const std::string& device, unsigned speed) {
  std::string line = "dorvane: ";
  if (const DeviceFailure* failure = error.failure()) {
    DeviceFailure known = *failure;
    if (known.speed == 0) known.speed = speed;
    if (known.device.empty()) known.device = device;
    // The device is the subject of the echo's sentence; of the others, what the reason is about.
    line += known.device + (known.kind == DeviceFailure::Kind::echoes ? " " : ": ") +
            deviceReason(known);
  } else if (lineErrorNumber(error.number())) {
    line += device + ": " + error.what();
    if (error.number() == kCommunicationBufferOverflow) {
      line += " (more characters came than dorvane could take in)";
    }
  } else {
    line += error.what();
  }
  return line + "\n";
}

}  // namespace dorvane
