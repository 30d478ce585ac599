// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the settings file, and putting it under the command line.
#include "settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "command_line.h"

namespace dorvane {

namespace {

// Turns settings text into a Settings value or one usage error, then lays that value under the
// command line. loadSettings reads the whole file and hands the text to readSettings, which splits
// it into lines and passes each name and value to set(). Most values go through the command line's
// own reader, so both places accept the same spellings. Reading stops at the first bad line, so
// usageError must be checked before the settings are used. applySettings then fills only what the
// command line left open, and settingsLines writes text this reader takes back.
std::string quoted(const std::string& word) {
  return "'" + word + "'";
}

// The "\r" among the blanks lets a file with CRLF line ends read the same. For "  speed = 4800\r"
// the first kept index is 2 and the last 13, so 13 - 2 + 1 = 12 characters stay.
std::string trimmed(const std::string& text) {
  const char* blanks = " \t\r";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string namesList() {
  std::string list;
  for (const std::string& name : settingNames()) list += (list.empty() ? "" : ", ") + name;
  return list;
}

// A switch's value: yes, true, on, 1 or no, false, off, 0.
std::optional<bool> switchValue(const std::string& value) {
  for (const char* on : {"yes", "true", "on", "1"})
    if (value == on) return true;
  for (const char* off : {"no", "false", "off", "0"})
    if (value == off) return false;
  return std::nullopt;
}

// Sets one name from its value; what is wrong, or "".
std::string set(Settings& settings, const std::string& name, const std::string& value) {
  // Checked ahead of every name, so "device =" is an error and not an empty device.
  if (value.empty()) return name + " has no value";
  if (name == "device") {
    settings.device = value;
    return "";
  }
  if (name == "no-dsr" || name == "no-cts") {
    const std::optional<bool> on = switchValue(value);
    if (!on) return name + " takes yes or no, not " + quoted(value);
    (name == "no-dsr" ? settings.noDsr : settings.noCts) = *on;
    return "";
  }
  // The values of options that take one are read as the command line reads them.
  const CommandLine line = readCommandLine({"--" + name + "=" + value});
  if (!line.usageError.empty()) return line.usageError;
  // Only the field of this name is copied: the speed in `line` has a value even when the option
  // read was another one.
  if (name == "speed") settings.speed = line.speed;
  if (name == "rigctld") settings.rigctld = line.rigctld;
  if (name == "log") settings.log = line.log;
  if (name == "pace") settings.pace = line.pace;
  return "";
}

}  // namespace

// Each name but "device" and the two switches must also be a long option, as set() builds
// "--name=value" from it, and needs its own assignment there to be kept.
const std::vector<std::string>& settingNames() {
  static const std::vector<std::string> names = {"device",  "speed", "no-dsr", "no-cts",
                                                 "rigctld", "log",   "pace"};
  return names;
}

SettingsReading readSettings(const std::string& text, const std::string& path) {
  SettingsReading reading;
  std::vector<std::pair<std::string, int>> seen;  // each name set so far, with its line
  std::istringstream lines(text);
  std::string raw;
  // Skipped lines count too, so the number in an error is the line's place in the file.
  for (int number = 1; std::getline(lines, raw); ++number) {
    const std::string line = trimmed(raw);
    if (line.empty() || line[0] == '#') continue;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    // The first "=" divides the line; later ones belong to the value, as in "log = a=b".
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      reading.usageError = where + quoted(line) + " is not a 'name = value' line";
      return reading;
    }
    const std::string name = trimmed(line.substr(0, equals));
    const std::string value = trimmed(line.substr(equals + 1));
    bool known = false;
    for (const std::string& setting : settingNames()) known = known || setting == name;
    if (!known) {
      reading.usageError = where + "unknown setting " + quoted(name) + " (" + namesList() + ")";
      return reading;
    }
    for (const auto& [earlier, at] : seen) {
      if (earlier == name) {
        reading.usageError =
            where + name + " is set twice (first on line " + std::to_string(at) + ")";
        return reading;
      }
    }
    seen.emplace_back(name, number);
    if (std::string problem = set(reading.settings, name, value); !problem.empty()) {
      reading.usageError = where + problem;
      return reading;
    }
  }
  return reading;
}

std::string defaultSettingsPath(const char* xdgConfigHome, const char* home) {
  // A relative XDG_CONFIG_HOME is passed over and HOME is tried.
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
    return std::string(xdgConfigHome) + "/dorvane/dorvane.conf";
  }
  if (home != nullptr && home[0] != '\0')
    return std::string(home) + "/.config/dorvane/dorvane.conf";
  return "";
}

SettingsReading loadSettings(const std::string& path, bool named) {
  SettingsReading reading;
  if (path.empty()) return reading;
  const auto cannot = [&](int error) {
    reading.usageError = "cannot read the settings file " + path + ": " + std::strerror(error);
    return reading;
  };
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    // Kept before stat(), which may overwrite errno.
    const int error = errno;
    // The usual file counts as not there when it cannot be seen at all (a HOME this user may
    // not look into); one that is there and cannot be read is an error.
    struct stat file {};
    if (!named && (error == ENOENT || stat(path.c_str(), &file) != 0)) return reading;
    return cannot(error);
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;  // a directory opens, and fails at the first read
      close(fd);
      return cannot(error);
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return readSettings(text, path);
}

void applySettings(CommandLine& line, const Settings& settings) {
  if (!line.device && settings.device) line.device = settings.device;
  // The speed is a plain number, so speedGiven tells a chosen speed from the default and has to be
  // set along with it.
  if (!line.speedGiven && settings.speed) {
    line.speed = *settings.speed;
    line.speedGiven = true;
  }
  // The switches go into fields of their own, even when unset, and leave those of the command line
  // untouched.
  line.settingsNoDsr = settings.noDsr;
  line.settingsNoCts = settings.noCts;
  if (!line.rigctld && settings.rigctld) line.rigctld = settings.rigctld;
  if (!line.log && settings.log) line.log = settings.log;
  if (!line.pace && settings.pace) line.pace = settings.pace;
}

std::string settingsLines(const std::string& device, unsigned speed, bool dsrOff, bool ctsOff) {
  std::string lines = "device = " + device + "\nspeed = " + std::to_string(speed) + "\n";
  // A switch that is not off gets no line, which leaves it unset when the text is read back.
  if (dsrOff) lines += "no-dsr = yes\n";
  if (ctsOff) lines += "no-cts = yes\n";
  return lines;
}

}  // namespace dorvane
