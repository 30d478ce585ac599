// SPDX-License-Identifier: GPL-3.0-or-later
// The operator's command line: dorvane [OPTIONS] [DEVICE], read into what the program is to do,
// and the texts of --help, --version and a usage error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "devices/serial/host_serial_devices.h"
#include "devices/serial/line_speeds.h"
#include "rigctld/listen_address.h"

namespace dorvane {

// The highest pace --pace takes, in cycles a second.
inline constexpr unsigned kMaxPace = 1000;

struct CommandLine {
  enum class Action { run, probe, help, version };
  Action action = Action::run;
  std::optional<std::string> device;  // DEVICE, when given (the first, for --probe)
  std::vector<std::string> devices;   // every DEVICE given: only --probe takes more than one
  bool all = false;                   // --all: --probe opens every serial port it finds
  unsigned speed = kUsualSpeed;
  bool speedGiven = false;  // -s/--speed was on the command line
  bool noDsr = false;
  bool noCts = false;
  std::optional<unsigned> pace;          // --pace HZ, when given
  std::optional<ListenAddress> rigctld;  // where --rigctld [ADDR:]PORT has the service listen
  std::optional<std::string> log;        // --log FILE: the file the CAT traffic goes to
  std::optional<std::string> config;     // --config FILE: the settings file to read
  bool noConfig = false;                 // --no-config: read no settings file
  // The cable settings of the settings file, where it makes them: under --no-dsr and --no-cts,
  // over the environment's.
  std::optional<bool> settingsNoDsr;
  std::optional<bool> settingsNoCts;
  // What was wrong, for a usage error ("" when the command line was good).
  std::string usageError;
};

// Reads the arguments that follow the program's name, left to right: -h/--help and -V/--version
// end the reading where they stand; anything wrong makes a usage error and ends it too.
// Options may come before and after DEVICE; "--" ends the options.
CommandLine readCommandLine(const std::vector<std::string>& arguments);

// Port 1 for a run: DEVICE when the command line (or the settings file under it) names one, else
// `environment.device` (what DORVANE_COM1 and its default give); the cable lacks DSR (CTS) when
// --no-dsr (--no-cts) is given, else when the settings file says so, else when the environment's
// cable setting does. This is where the device is chosen, so a name that cannot be a device is
// refused here.
HostPort port1(const CommandLine& commandLine, const HostPort& environment);

// The usage error that the environment makes for a run without DEVICE, "" when there is none:
// DORVANE_COM1 set but empty (as from an unset $DEV) names no device.
std::string environmentUsageError(const CommandLine& commandLine, const char* dorvaneCom1);

// The one stderr line of a usage error, with its line end.
std::string usageErrorLine(const std::string& what);
// --help: synopsis, options, environment, keys and the manual, with its line ends.
std::string helpText();
// --version: "dorvane 0.2.0" and a line end.
std::string versionText();

}  // namespace dorvane
