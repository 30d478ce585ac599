// SPDX-License-Identifier: GPL-3.0-or-later
// Why a device would not open, as the operator needs to know it: the OS's reason, the group that
// may use the device, the program that holds it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "devices/text/run_error.h"

namespace dorvane {

struct DeviceHolder {
  pid_t pid = 0;
  std::string name;  // its command name, "" when it cannot be read
};

// Another process that holds the device at path: the one whose lock (flock) is on it, else one
// that has it open. Nothing when none is found (or /proc cannot be read). This process never
// counts.
std::optional<DeviceHolder> findDeviceHolder(const std::string& path);

// A terminal device that another process uses: for a serial device (a terminal device known to
// /sys, which pseudo-terminals are not), one that has it open, found as findDeviceHolder finds
// it; for it and for the slave side of a pseudo-terminal, one whose controlling terminal it is
// (the session's leader where that one is). Nothing for anything else, such as a pty that
// programs have open without having it as their terminal (a radio's, socat's).
std::optional<DeviceHolder> serialDeviceUser(const std::string& path);

// Another process whose controlling terminal is the terminal device numbered `terminal`, as
// /proc/PID/stat gives it: the session's leader where it is one of them, else the first found.
// Nothing when none is (or /proc cannot be read). This process never counts.
std::optional<DeviceHolder> controllingTerminalUser(dev_t terminal);

// Whether the character device numbered `device` is a terminal: one of the tty class in /sys
// (serial ports, consoles, /dev/tty, /dev/ptmx) or the slave side of a pseudo-terminal, which
// /sys does not list.
bool terminalDevice(dev_t device);

// Opening the device at path failed with the OS's error (errno): the reason, with the device's
// group when permission was refused, and its holder when the device is busy and one is found.
DeviceFailure openFailure(const std::string& path, int error);
// Another program has the device at path locked: its holder, where one is found.
DeviceFailure heldFailure(const std::string& path);

}  // namespace dorvane
