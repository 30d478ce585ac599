// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file: the operator's usual options kept in
// $XDG_CONFIG_HOME/dorvane/dorvane.conf (~/.config/dorvane/dorvane.conf), one "name = value" a
// line, "#" lines for comments, read through the table of options into the settings that the
// command line filled first. The command line wins over it, and it over the environment.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace dorvane {

struct Settings;

// The largest settings file read, in bytes.
inline constexpr std::size_t kMaxSettingsFile = 64 * 1024;

// The names a settings file takes, in the order its messages list them.
std::vector<std::string> settingNames();

// Reads the text of a settings file into `settings`, leaving alone what the command line gave
// (Settings::given); `path` names it in a usage error. A UTF-8 byte-order mark at the start is
// skipped; blank lines and lines whose first non-blank is "#" are skipped; every other line is
// "name = value" with blanks around either allowed. Values are those of the long options (a
// switch takes yes or no). A line that is none of these, a NUL byte, an unknown name and a name
// set twice are usage errors. Returns the usage error, "FILE:LINE: why", or "".
std::string readSettings(const std::string& text, const std::string& path, Settings& settings);

// The settings file when none is named: $XDG_CONFIG_HOME/dorvane/dorvane.conf when
// XDG_CONFIG_HOME is an absolute path, else $HOME/.config/dorvane/dorvane.conf; "" when HOME is
// not set either. The arguments are the variables' values (nullptr when unset).
std::string defaultSettingsPath(const char* xdgConfigHome, const char* home);

// Reads the settings file at `path` into `settings`, as readSettings does. A file that is not
// there (or cannot be seen) sets nothing unless `named` (--config gave it); one that is there and
// cannot be read, and anything but a regular file of at most kMaxSettingsFile bytes, is a usage
// error. Never waits: a FIFO is refused without being read. Returns the usage error or "".
std::string loadSettings(const std::string& path, bool named, Settings& settings);

}  // namespace dorvane
