// SPDX-License-Identifier: GPL-3.0-or-later
// dorvane --probe: finds the radio on the host's serial devices by asking "ID;" at each speed,
// without taking over the terminal.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "devices/serial/open_failure.h"
#include "devices/serial/serial_port.h"
#include "devices/serial/tick_clock.h"

namespace dorvane {

struct ProbeRequest {
  std::vector<std::string> devices;    // the devices to probe
  bool all = false;                    // without devices: probe every serial port listed
  std::optional<unsigned> firstSpeed;  // tried before the others when given
  std::vector<int> terminalFds;        // the operator's terminal: those fds that are terminals
};

// A serial port of the host as the listing shows it, found without opening it.
struct SerialPortInfo {
  std::string device;                // /dev/ttyUSB0
  std::string byId;                  // its /dev/serial/by-id name, "" when it has none
  std::string driver;                // the kernel driver behind it (/sys), "" when unknown
  std::optional<DeviceHolder> user;  // another program that has it open
};

// What the probe finds on the host: the serial ports there are, and a port opened on one.
class ProbeHost {
 public:
  virtual ~ProbeHost() = default;
  virtual std::vector<SerialPortInfo> serialPorts() = 0;
  // The device at path as port 1, refused as a run refuses it (the operator's own terminal, a
  // pty master, a serial device in use).
  virtual std::unique_ptr<SerialDevices> devicesFor(const std::string& path) = 0;
};

// Probes each device named, one line of progress at a time on out, and says for each radio
// found the dorvane command that works with it; with `all`, first says so, then probes every
// serial port listed. Sends nothing but "ID;", and leaves each device's settings and output
// lines as it found them. Returns the exit status: 0 when a radio answered, 1 when none did.
// Without devices and `all` it opens nothing: it lists the serial ports (device, by-id name,
// driver, the program using it) and says how to probe them; 0, or 1 when there are none. Its
// waits are timed on `clock`.
int runProbe(const ProbeRequest& request, ProbeHost& host, TickClock& clock, std::ostream& out);
// The same on the host's own devices.
int runProbe(const ProbeRequest& request, TickClock& clock, std::ostream& out);

// Probes the device that `devices` gives as port 1, named `device` in the lines written on out;
// true when a radio answered. Raises DTR and RTS, asks "ID;" at each speed in turn, and puts
// DTR and RTS back as found. After each speed change it drops what still comes in for two
// characters' time, and a speed that brought an answer is asked once more: it is named only
// when the radio answers again. A `listed` device that the OS says is not there is passed over
// in silence.
bool probePort(SerialDevices& devices, const std::string& device, bool listed,
               const std::vector<unsigned>& speeds, TickClock& clock, std::ostream& out);

// The speeds in the order they are tried: 4800, 9600, 19200, 38400, 57600, 115200, 2400, 1200,
// with `first` moved to the front when given.
std::vector<unsigned> probeSpeeds(std::optional<unsigned> first);

// The serial ports there are, found in /dev and /sys without opening any, in the order they are
// probed: those with a /dev/serial/by-id name first (in its order), then /dev/ttyUSB*,
// /dev/ttyACM*, /dev/ttyS* (each in number order) without one; a ttyS port without its UART is
// left out.
std::vector<SerialPortInfo> hostSerialPorts();

}  // namespace dorvane
