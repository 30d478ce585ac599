// SPDX-License-Identifier: GPL-3.0-or-later
// Reading dorvane's command line, and the texts it answers with.
#include "command_line.h"

#include <algorithm>
#include <iterator>

#include "rigctld/listen_address.h"

#ifndef DORVANE_VERSION
#error "DORVANE_VERSION must name the project version"
#endif

namespace dorvane {

namespace {

// Turns the argument strings into a CommandLine and builds the texts that answer help, version and
// usage errors. readCommandLine runs a Reader once over the arguments, and its handlers share one
// cursor and write into one result, stopping at an error or at a help or version request. Checks
// on combinations wait until the arguments are used up, because options and devices may come in
// any order. port1 and environmentUsageError then set that result against the environment's
// values. The speeds in the help and in error messages come from the same list that values are
// checked against.
const char kProgram[] = "dorvane";

std::string quoted(const std::string& word) {
  return "'" + word + "'";
}

// The offered speeds, "1200, 2400, ... or 115200", the usual one followed by `usualMark`.
std::string speedList(const std::string& usualMark = "") {
  const std::vector<unsigned> speeds = offeredSpeeds();
  std::string list;
  for (unsigned speed : speeds) {
    // The last speed is recognised by its value, so the list must not repeat that value earlier.
    // The first speed gets no separator because the list is still empty.
    if (!list.empty()) list += speed == speeds.back() ? " or " : ", ";
    list += std::to_string(speed);
    if (speed == kUsualSpeed) list += usualMark;
  }
  return list;
}

// An option's lines in --help: the option from column 3, its description from column 21 (on a
// line of its own when the option reaches it), filled to at most 79 columns a line.
std::string optionHelp(const std::string& option, const std::string& description) {
  constexpr std::size_t kColumn = 20;  // before the description
  constexpr std::size_t kWidth = 79;
  std::string text = "  " + option;
  std::string line;
  // At least two spaces must stay between option and description. "-s, --speed BAUD" makes 18
  // characters with its indent, and 18 + 2 is exactly 20, so its description starts on the same
  // line; one character more would move it to the next.
  if (text.size() + 2 > kColumn) {
    text += "\n";
    line = std::string(kColumn, ' ');
  } else {
    line = text + std::string(kColumn - text.size(), ' ');
    // The option now lives in `line`; leaving it in `text` as well would print it twice.
    text.clear();
  }
  bool first = true;
  std::size_t at = 0;
  while (at < description.size()) {
    std::size_t end = description.find(' ', at);
    if (end == std::string::npos) end = description.size();
    const std::string word = description.substr(at, end - at);
    // Steps over the space. After the last word this lands one past the end of the description,
    // which ends the loop.
    at = end + 1;
    // The added 1 is the space before the word. A word that is first on its line is never wrapped,
    // so one longer than the 59 columns available overruns the width instead of leaving a blank
    // line behind.
    if (!first && line.size() + 1 + word.size() > kWidth) {
      text += line + "\n";
      line = std::string(kColumn, ' ');
      first = true;
    }
    line += (first ? "" : " ") + word;
    first = false;
  }
  return text + line + "\n";
}

// The speed a value names, or nothing when it is not one of the offered speeds.
std::optional<unsigned> offeredSpeed(const std::string& value) {
  // The length limit, with the digit check below, means std::stoul gets a short, purely numeric
  // string and cannot throw. A leading zero is refused, so "09600" is not taken for 9600.
  if (value.empty() || value.size() > 6 || value[0] == '0') return std::nullopt;
  if (!std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const unsigned speed = static_cast<unsigned>(std::stoul(value));
  const std::vector<unsigned> speeds = offeredSpeeds();
  if (std::find(speeds.begin(), speeds.end(), speed) == speeds.end()) {
    return std::nullopt;
  }
  return speed;
}

// Reads the command line into `line`; false, with line.usageError set, at the first thing wrong.
class Reader {
 public:
  Reader(const std::vector<std::string>& arguments, CommandLine& line)
      : arguments_(arguments), line_(line) {}

  void read() {
    bool optionsEnded = false;
    // The header has no increment because options that take a value also move next_. Testing
    // done() before each argument makes the first decisive one win: "--help --bogus" asks for
    // help, while "--bogus --help" is a usage error.
    for (next_ = 0; next_ < arguments_.size() && !done();) {
      // The cursor moves on before the argument is handled, so a handler that needs a value finds
      // it at next_.
      const std::string& argument = arguments_[next_++];
      // A lone "-" is too short to be an option and counts as a device. An empty argument also
      // goes this way, and device() rejects it.
      if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
        device(argument);
      } else if (argument == "--") {
        optionsEnded = true;
      } else if (argument[1] == '-') {
        longOption(argument);
      } else {
        shortOptions(argument);
      }
    }
    // Help and version skip the combination checks, so two devices followed by --help still show
    // the help.
    if (done()) return;
    // This can be judged only after the loop, since --probe may follow the devices it permits: "A
    // B --probe" is valid, "A B" is not. The message names just the first two devices, however
    // many were given.
    if (line_.action != CommandLine::Action::probe && line_.devices.size() > 1) {
      fail("more than one DEVICE (" + quoted(line_.devices[0]) + " and " +
           quoted(line_.devices[1]) + ")");
    } else if (line_.all && line_.action != CommandLine::Action::probe) {
      fail("option '--all' goes only with --probe");
    } else if (line_.all && !line_.devices.empty()) {
      fail("--probe --all takes no DEVICE (" + quoted(line_.devices[0]) + ")");
    }
  }

 private:
  // True once nothing later on the command line may change the outcome. Both the argument loop and
  // the loop over bundled letters test it, which is what keeps the first error from being
  // overwritten.
  bool done() const {
    return !line_.usageError.empty() || line_.action == CommandLine::Action::help ||
           line_.action == CommandLine::Action::version;
  }

  // A non-empty text is itself the error flag that done() looks at, so `what` must never be empty.
  void fail(std::string what) { line_.usageError = std::move(what); }

  void device(const std::string& name) {
    if (name.empty()) {
      fail("DEVICE is empty");
      return;
    }
    // The first name stays in `device` for a normal run, while `devices` collects each of them for
    // --probe and for the count check in read().
    if (!line_.device) line_.device = name;
    line_.devices.push_back(name);
  }

  // `option` is the spelling the user typed, "-s" or "--speed", so that the message repeats it.
  // When the option is given twice, the later valid value replaces the earlier one.
  void speed(const std::string& option, const std::string& value) {
    const std::optional<unsigned> speed = offeredSpeed(value);
    if (!speed) {
      fail(quoted(value) + " is not a speed " + option + " takes (" + speedList() + ")");
      return;
    }
    line_.speed = *speed;
    // Set even if the value equals the one already in `speed`, so a speed that was asked for can
    // be told from one that was not.
    line_.speedGiven = true;
  }

  // --rigctld's value, [ADDR:]PORT.
  std::optional<std::string> nextRigctldValue() {
    // Only running out of arguments is an error here. In "--rigctld --probe" the second word is
    // consumed as the value and then judged by parseListenAddress.
    if (next_ >= arguments_.size()) {
      fail("option '--rigctld' needs a value ([ADDR:]PORT)");
      return std::nullopt;
    }
    return arguments_[next_++];
  }

  void rigctld(const std::optional<std::string>& value) {
    // No value means nextRigctldValue() has already recorded the error, and that message must
    // stand.
    if (!value) return;
    line_.rigctld = parseListenAddress(*value);
    if (!line_.rigctld) fail("--rigctld " + quoted(*value) + ": " + listenAddressProblem(*value));
  }

  std::optional<std::string> nextFileValue(const std::string& option) {
    // Shared by --config and --log. An empty argument is returned as a value, and the callers
    // reject it with their own message.
    if (next_ >= arguments_.size()) {
      fail("option " + quoted(option) + " needs a value (FILE)");
      return std::nullopt;
    }
    return arguments_[next_++];
  }

  void config(const std::string& file) {
    if (file.empty()) {
      // The conflict with --no-config is checked here and again where --no-config is handled,
      // because either may come first. A repeated --config keeps the last file.
      fail("--config FILE is empty");
    } else if (line_.noConfig) {
      fail("--config and --no-config together");
    } else {
      line_.config = file;
    }
  }

  // The value of an option that takes one: the next argument, whatever it looks like.
  std::optional<std::string> nextValue(const std::string& option,
                                       const std::string& what = "BAUD") {
    if (next_ >= arguments_.size()) {
      fail("option " + quoted(option) + " needs a value (" + what + ")");
      return std::nullopt;
    }
    return arguments_[next_++];
  }

  // --pace's value: a whole number of cycles a second, 0 to kMaxPace.
  void pace(const std::string& value) {
    // At most four digits keeps both std::stoul calls within range. Unlike speeds, leading zeros
    // pass: "0020" is a pace of 20, but "00020" is too long. The range test relies on `digits`
    // being evaluated first.
    const bool digits =
        !value.empty() && value.size() <= 4 &&
        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || std::stoul(value) > kMaxPace) {
      fail(quoted(value) + " is not a pace --pace takes (0 to " + std::to_string(kMaxPace) +
           " cycles a second)");
      return;
    }
    line_.pace = static_cast<unsigned>(std::stoul(value));
  }

  void longOption(const std::string& argument) {
    // Only the first '=' splits, so "--config=a=b" names the file "a=b". Without one, substr takes
    // the whole argument as the name.
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    // An absent value and an empty one are kept apart: "--config" goes on to read the next
    // argument, while "--config=" carries an empty string and fails as an empty FILE.
    const std::optional<std::string> attached =
        equals == std::string::npos ? std::nullopt
                                    : std::optional<std::string>(argument.substr(equals + 1));
    if (name == "--speed") {
      // The next argument is consumed only when nothing is attached. With "--speed=9600 X", X is
      // left for the main loop and becomes a device.
      const std::optional<std::string> value = attached ? attached : nextValue(name);
      if (value) speed(name, *value);
      return;
    }
    if (name == "--rigctld") {
      rigctld(attached ? attached : nextRigctldValue());
      return;
    }
    if (name == "--config") {
      const std::optional<std::string> value = attached ? attached : nextFileValue(name);
      if (value) config(*value);
      return;
    }
    if (name == "--log") {
      const std::optional<std::string> value = attached ? attached : nextFileValue(name);
      if (!value) return;
      if (value->empty()) {
        fail("--log FILE is empty");
        return;
      }
      line_.log = *value;
      return;
    }
    if (name == "--pace") {
      const std::optional<std::string> value = attached ? attached : nextValue(name, "HZ");
      if (value) pace(*value);
      return;
    }
    // The options that take a value have all returned by now, so an attached value is wrong
    // whatever the name. The names listed here must match the chain below, or a known flag written
    // with '=' would be reported as unknown.
    if (attached) {
      if (name == "--help" || name == "--version" || name == "--probe" || name == "--all" ||
          name == "--no-dsr" || name == "--no-cts" || name == "--no-config") {
        fail("option " + quoted(name) + " takes no value");
      } else {
        fail("unknown option " + quoted(name));
      }
      return;
    }
    if (name == "--help") {
      line_.action = CommandLine::Action::help;
    } else if (name == "--version") {
      line_.action = CommandLine::Action::version;
    } else if (name == "--probe") {
      line_.action = CommandLine::Action::probe;
    } else if (name == "--all") {
      line_.all = true;
    } else if (name == "--no-dsr") {
      line_.noDsr = true;
    } else if (name == "--no-cts") {
      line_.noCts = true;
    } else if (name == "--no-config") {
      // The other half of the check in config(), for a --config that came earlier.
      if (line_.config) {
        fail("--config and --no-config together");
        return;
      }
      line_.noConfig = true;
    } else {
      fail("unknown option " + quoted(name));
    }
  }

  // One or more single-letter options after one "-"; -s takes the rest of the word or the next
  // argument as its value.
  void shortOptions(const std::string& argument) {
    // Stops inside the word as well, so "-hV" shows the help and never reaches V.
    for (std::size_t i = 1; i < argument.size() && !done(); ++i) {
      const char letter = argument[i];
      switch (letter) {
        case 'h':
          line_.action = CommandLine::Action::help;
          break;
        case 'V':
          line_.action = CommandLine::Action::version;
          break;
        case 's': {
          // In "-s9600" the value is "9600". An '=' is not skipped here: "-s=9600" passes "=9600"
          // on, which is refused as a speed.
          if (i + 1 < argument.size()) {
            speed("-s", argument.substr(i + 1));
          } else if (const std::optional<std::string> value = nextValue("-s")) {
            speed("-s", *value);
          }
          // The rest of the word was the value, or there was none, so no letters remain to be read
          // as options.
          return;
        }
        default:
          fail("unknown option " + quoted(std::string("-") + letter));
          break;
      }
    }
  }

  // Both references are borrowed, so the arguments and the result must outlive the Reader.
  const std::vector<std::string>& arguments_;
  CommandLine& line_;
  // Index of the next unread argument, shared by read() and the functions that fetch values.
  std::size_t next_ = 0;
};

}  // namespace

// Problems are reported in usageError, not thrown by the reader's own checks. Look at it before
// using the other fields, which after an error hold whatever was read up to that point.
CommandLine readCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  Reader(arguments, line).read();
  return line;
}

// Starts from a copy of the environment's port and replaces only what the command line or the
// settings decide.
HostPort port1(const CommandLine& commandLine, const HostPort& environment) {
  HostPort port = environment;
  if (commandLine.device && !commandLine.device->empty()) port.device = *commandLine.device;
  // The flag can only switch this on; without it the settings' value counts, and the environment's
  // only if the settings have none. With no flag, a setting of false and an environment of true,
  // the result is false.
  port.cable.noDsr = commandLine.noDsr || commandLine.settingsNoDsr.value_or(port.cable.noDsr);
  port.cable.noCts = commandLine.noCts || commandLine.settingsNoCts.value_or(port.cable.noCts);
  return port;
}

// Returns an empty string when there is nothing to report. The variable matters only to a normal
// run without a device, so an empty value is ignored for --probe or when a device is named. A null
// pointer stands for a variable that is not set, which is acceptable, unlike one set to nothing.
std::string environmentUsageError(const CommandLine& commandLine, const char* dorvaneCom1) {
  if (commandLine.action != CommandLine::Action::run || commandLine.device) return "";
  if (dorvaneCom1 != nullptr && *dorvaneCom1 == '\0') return "DORVANE_COM1 is set but empty";
  return "";
}

// Gives a complete line with its newline, so `what` should carry neither the program name nor a
// closing full stop.
std::string usageErrorLine(const std::string& what) {
  return std::string(kProgram) + ": " + what + "; see 'dorvane --help'\n";
}

// Only the --speed entry is laid out by optionHelp, since its text depends on the offered speeds.
// The other lines are broken and aligned by hand, with descriptions from column 21, and the
// defaults they quote are plain text that must be changed along with the behaviour.
std::string helpText() {
  return "Usage: dorvane [OPTIONS] [DEVICE]\n"
         "       dorvane --probe [--all | DEVICE...]\n"
         "Keeps VFO B of a Kenwood HF transceiver at a fixed offset from VFO A. It runs\n"
         "full-screen in an 80x25 terminal and talks to the radio over the serial port\n"
         "DEVICE (default: the settings file's device, else the device in DORVANE_COM1,\n"
         "else /dev/ttyS0).\n"
         "\n"
         "Options:\n" +
         optionHelp("-s, --speed BAUD", "line speed in bit/s: " + speedList(" (the default)") +
                                            "; always 8 data bits, no parity, 2 stop bits") +
         "      --no-dsr      the cable or interface carries no DSR: count it as on\n"
         "      --no-cts      the cable or interface carries no CTS: count it as on\n"
         "      --probe       find the radio without taking over the terminal: send ID;\n"
         "                    to each DEVICE at each speed and print the dorvane command\n"
         "                    that works; without DEVICE, list the serial ports (their\n"
         "                    driver and the program using them) and open none\n"
         "      --all         with --probe: ask on every serial port listed (opening a\n"
         "                    port raises its DTR and RTS)\n"
         "      --pace HZ     ask the radio for IF, FA and FB at most HZ times a second\n"
         "                    (0: as often as the line allows); while tracking, FA\n"
         "                    first and up to 5 x HZ times; default 20 above 4800\n"
         "                    bit/s, 0 at 4800 and below\n"
         "      --rigctld [ADDR:]PORT\n"
         "                    share the radio with Hamlib NET rigctl clients (rigctl\n"
         "                    -m 2, loggers, WSJT-X) on PORT at ADDR: a numeric IPv4\n"
         "                    address, [IPv6 address], localhost or * (every address);\n"
         "                    default 127.0.0.1; no client is asked who it is\n"
         "      --log FILE    append every command to the radio and every reply to FILE,\n"
         "                    one a line, with the milliseconds since the start\n"
         "      --config FILE read the settings from FILE instead of the settings file\n"
         "      --no-config   read no settings file\n"
         "  -h, --help        show this help and exit\n"
         "  -V, --version     show the version and exit\n"
         "\n"
         "Environment:\n"
         "  DORVANE_COM1          the device when no DEVICE is given (default /dev/ttyS0)\n"
         "  DORVANE_COM1_NO_DSR   1, yes, true or on: the same as --no-dsr\n"
         "  DORVANE_COM1_NO_CTS   1, yes, true or on: the same as --no-cts\n"
         "\n"
         "Settings file: $XDG_CONFIG_HOME/dorvane/dorvane.conf (default\n"
         "~/.config/dorvane/dorvane.conf), one 'name = value' a line, '#' for comments:\n"
         "  device = /dev/ttyUSB0      speed = 38400      rigctld = 4532\n"
         "  no-dsr = yes               no-cts = no        (yes or no)\n"
         "  pace = 20                  log = /home/op/cat.log\n"
         "The command line wins over the file, and the file over the environment.\n"
         "\n"
         "Keys:\n"
         "  Space bar   switch tracking on and off: VFO B follows VFO A at the offset\n"
         "              that stands between them when tracking is switched on\n"
         "  F1-F12, arrows, Home, End, PgUp, PgDn, Ins, Del, Shift-Tab, other\n"
         "  Alt-letters: the same as the space bar\n"
         "  1 to 9      VFO B that many kHz above VFO A, tracking on\n"
         "  - and 1-9   VFO B that many kHz below VFO A, tracking on\n"
         "  0           VFO B on VFO A, tracking on\n"
         "  > and <     VFO B 100 Hz up or down from where it follows, while tracking\n"
         "  Alt-X       clear the screen and quit (also Esc then x within a second, and\n"
         "              the 0xF8 and UTF-8 forms some terminals send for Alt-X)\n"
         "\n"
         "Exit status: 0 after Alt-X or when --probe found a radio; 1 after an error\n"
         "(the reason follows on stderr) or when --probe found none; 2 after a usage\n"
         "error.\n"
         "\n"
         "The manual: man dorvane; before installing, from the source tree:\n"
         "man -l man/dorvane.1\n";
}

std::string versionText() {
  // DORVANE_VERSION has to expand to a string literal, because it is joined to the neighbouring
  // literals at compile time.
  return std::string(kProgram) + " " DORVANE_VERSION "\n";
}

}  // namespace dorvane
