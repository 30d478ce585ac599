// SPDX-License-Identifier: GPL-3.0-or-later
// The operator's settings: one record that the command line (dorvane [OPTIONS] [DEVICE]) and the
// settings file fill through one table of option names, and the texts of --help, --version and a
// usage error.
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

// The longest transmit limit --tx-limit takes, in seconds.
inline constexpr unsigned kMaxTxLimit = 3600;

// What the program is to do, as the command line and the settings file say it.
struct Settings {
  enum class Action { run, probe, help, version };
  Action action = Action::run;
  std::optional<std::string> device;  // DEVICE, when given (the first, for --probe)
  std::vector<std::string> devices;   // every DEVICE given: only --probe takes more than one
  bool all = false;                   // --all: --probe opens every serial port it finds
  unsigned speed = kUsualSpeed;
  bool speedGiven = false;  // a speed was given
  // The cable lacks DSR (CTS): --no-dsr (--no-cts), or the settings file's yes or no; nothing
  // where neither says, and the environment's cable setting stands.
  std::optional<bool> noDsr;
  std::optional<bool> noCts;
  std::optional<unsigned> pace;          // --pace HZ, when given
  std::optional<unsigned> txLimit;       // --tx-limit SECONDS, when given
  std::optional<bool> push;              // --push, or the settings file's yes or no
  std::optional<ListenAddress> rigctld;  // where --rigctld [ADDR:]PORT has the service listen
  std::optional<std::string> log;        // --log FILE: the file the CAT traffic goes to
  std::optional<std::string> config;     // --config FILE: the settings file to read
  bool noConfig = false;                 // --no-config: read no settings file
  bool noScreen = false;                 // --no-screen: stderr lines instead of the screen
  // --track[=OFFSET], or the settings file's track: tracking on from the start; with an offset
  // (VFO B minus VFO A, in hertz) VFO B is put there, without one the offset is taken from the
  // first FA and FB replies.
  bool track = false;
  std::optional<long long> trackOffset;
  // The options the command line gave, by name ("device" for DEVICE): the settings file leaves
  // them as they are.
  std::vector<std::string> given;
  // What was wrong, for a usage error ("" when all was good).
  std::string usageError;
};

// One option: how it is spelled, whether it takes a value, what it sets, and its help.
struct Option {
  const char* name;   // the long name without "--"; "device" for DEVICE, which has no flag
  char letter;        // the short option's letter, 0 for none
  const char* value;  // the value's name in the help and in errors ("BAUD"), nullptr for a switch
  // Where the settings file lists it among its names (1 first), 0 when the file does not take it.
  int fileRank;
  // Sets a value; what is wrong with it, or "". `spelled` is the option as given ("-s").
  std::string (*setValue)(Settings& settings, const std::string& value, const std::string& spelled);
  // Sets a switch on (the command line) or on or off (the settings file); what is wrong, or "".
  std::string (*setSwitch)(Settings& settings, bool on);
  // What the record holds for it as the settings file writes it ("yes" or "no" for a switch),
  // nothing when unset; nullptr for an option that is never written down.
  std::optional<std::string> (*written)(const Settings& settings);
  std::string help;  // its description in --help ("" for none); "\n" ends a line there
};

// Every option, in the order --help lists them (DEVICE first, which it does not list).
const std::vector<Option>& options();
// The options the settings file takes, in the order its messages list them.
std::vector<const Option*> settingsFileOptions();
// Whether the option takes a value only when attached with "=" (--track[=OFFSET]); alone it is
// a switch.
bool takesOptionalValue(const Option& option);
// Whether the option is DEVICE, given on the command line without a flag.
bool isDevice(const Option& option);
// The option of that long name, or nullptr.
const Option* findOption(const std::string& name);

// Reads the arguments that follow the program's name, left to right: -h/--help and -V/--version
// end the reading where they stand; anything wrong makes a usage error and ends it too.
// Options may come before and after DEVICE; "--" ends the options.
Settings readCommandLine(const std::vector<std::string>& arguments);

// Port 1 for a run: DEVICE when the settings name one, else `environment.device` (what
// DORVANE_COM1 and its default give); the cable lacks DSR (CTS) when the settings say so, else
// when the environment's cable setting does. This is where the device is chosen, so a name that
// cannot be a device is refused here.
HostPort port1(const Settings& settings, const HostPort& environment);

// The usage error that the environment makes for a run without DEVICE, "" when there is none:
// DORVANE_COM1 set but empty (as from an unset $DEV) names no device.
std::string environmentUsageError(const Settings& settings, const char* dorvaneCom1);

// The usage error that a run's settings make together, once the settings file is read, "" when
// there is none: --no-screen without --rigctld or --track would run with nothing using the radio.
std::string runUsageError(const Settings& settings);

// The largest offset --track takes, either way, in hertz.
inline constexpr long long kMaxTrackOffset = 10'000'000;

// The dorvane command line that gives what the settings hold: each option written down
// (Option::written), DEVICE last, each value as the shell takes it back.
std::string commandText(const Settings& settings);
// The same as lines of the settings file, in the order the file lists its names, each with its
// line end.
std::string settingsText(const Settings& settings);

// A word of an operator's text as a message shows it, in single quotes: cut at 60 characters,
// and control characters as \xNN.
std::string quotedWord(const std::string& word);

// The one stderr line of a usage error, with its line end.
std::string usageErrorLine(const std::string& what);
// --help: synopsis, options, environment, keys and the manual, with its line ends.
std::string helpText();
// --version: "dorvane 0.2.0" and a line end.
std::string versionText();

}  // namespace dorvane
