// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file: the operator's usual command line kept in
// $XDG_CONFIG_HOME/dorvane/dorvane.conf (~/.config/dorvane/dorvane.conf), one "name = value" a
// line, "#" lines for comments. The command line wins over it, and it over the environment.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "rigctld/listen_address.h"

namespace dorvane {

struct CommandLine;

// What a settings file sets; nothing where it leaves a setting alone.
struct Settings {
  std::optional<std::string> device;
  std::optional<unsigned> speed;
  std::optional<bool> noDsr;
  std::optional<bool> noCts;
  std::optional<ListenAddress> rigctld;
  std::optional<std::string> log;
  std::optional<unsigned> pace;
};

struct SettingsReading {
  Settings settings;
  // What was wrong, for a usage error: "FILE:LINE: why" ("" when the file was good).
  std::string usageError;
};

// The names a settings file takes, in the order --help and the manual list them.
const std::vector<std::string>& settingNames();

// Reads the text of a settings file; `path` names it in a usage error. Blank lines and lines
// whose first non-blank is "#" are skipped; every other line is "name = value" with blanks
// around either allowed. Values are those of the long options (a switch takes yes or no);
// a line that is none of these, an unknown name and a name set twice are usage errors.
SettingsReading readSettings(const std::string& text, const std::string& path);

// The settings file when none is named: $XDG_CONFIG_HOME/dorvane/dorvane.conf when
// XDG_CONFIG_HOME is an absolute path, else $HOME/.config/dorvane/dorvane.conf; "" when HOME is
// not set either. The arguments are the variables' values (nullptr when unset).
std::string defaultSettingsPath(const char* xdgConfigHome, const char* home);

// Reads the settings file at `path`. A file that is not there (or cannot be seen) sets nothing
// unless `named` (--config gave it); one that is there and cannot be read is a usage error.
SettingsReading loadSettings(const std::string& path, bool named);

// Puts the file's settings under the command line: each one the command line does not give.
void applySettings(CommandLine& line, const Settings& settings);

// The lines that keep a found radio's command in the settings file, each with its line end.
std::string settingsLines(const std::string& device, unsigned speed, bool dsrOff, bool ctsOff);

}  // namespace dorvane
