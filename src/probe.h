// dorvane --probe: finds the radio on the host's serial devices by asking "ID;" at each speed,
// without taking over the terminal.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "devices/serial/serial_port.h"

namespace dorvane {

struct ProbeRequest {
  std::optional<std::string> device;   // the one device to probe; else every one there is
  std::optional<unsigned> firstSpeed;  // tried before the others when given
};

// Probes the device, or every serial device there is, one line of progress at a time on out,
// and says for each radio found the dorvane command that works with it. Sends nothing but
// "ID;", and leaves each device's settings and output lines as it found them. Returns the exit
// status: 0 when a radio answered, 1 when none did.
int runProbe(const ProbeRequest& request, std::ostream& out);

// Probes the device that `devices` gives as port 1, named `device` in the lines written on out;
// true when a radio answered. Raises DTR and RTS, asks "ID;" at each speed in turn, and puts
// DTR and RTS back as found. A `listed` device that the OS says is not there is passed over in
// silence.
bool probePort(SerialDevices& devices, const std::string& device, bool listed,
               const std::vector<unsigned>& speeds, std::ostream& out);

// The speeds in the order they are tried: 4800, 9600, 19200, 38400, 57600, 115200, 2400, 1200,
// with `first` moved to the front when given.
std::vector<unsigned> probeSpeeds(std::optional<unsigned> first);

// The serial devices there are, in the order they are probed: /dev/serial/by-id/* first, then
// /dev/ttyUSB*, /dev/ttyACM*, /dev/ttyS* (each in number order), each device once.
std::vector<std::string> hostSerialDeviceNames();

// The command line that runs dorvane on the radio found: the device, its speed, and --no-dsr
// and --no-cts for the lines that are off.
std::string dorvaneCommand(const std::string& device, unsigned speed, bool dsrOff, bool ctsOff);

}  // namespace dorvane
