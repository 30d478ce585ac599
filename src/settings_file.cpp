// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the settings file through the table of options.
#include "settings_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "command_line.h"

namespace dorvane {

namespace {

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

// The option a settings file names, or nullptr when the file does not take that name.
const Option* setting(const std::string& name) {
  const Option* option = findOption(name);
  return option != nullptr && option->fileRank > 0 ? option : nullptr;
}

// A switch's value: yes, true, on, 1 or no, false, off, 0.
std::optional<bool> switchValue(const std::string& value) {
  for (const char* on : {"yes", "true", "on", "1"})
    if (value == on) return true;
  for (const char* off : {"no", "false", "off", "0"})
    if (value == off) return false;
  return std::nullopt;
}

// Sets one option from its value; what is wrong, or "".
std::string set(Settings& settings, const Option& option, const std::string& value) {
  const std::string name = option.name;
  if (value.empty()) return name + " has no value";
  if (option.setValue != nullptr) return option.setValue(settings, value, "--" + name);
  const std::optional<bool> on = switchValue(value);
  if (!on) return name + " takes yes or no, not " + quotedWord(value);
  return option.setSwitch(settings, *on);
}

// What kind of file it is, for one that is not a regular file.
std::string kindOf(mode_t mode) {
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

// Whether the file is one of the kernel's own (/proc, /sys), whose reads may wait or take
// something away.
bool kernelFile(int fd) {
  struct statfs system {};
  return fstatfs(fd, &system) == 0 &&
         (system.f_type == PROC_SUPER_MAGIC || system.f_type == SYSFS_MAGIC);
}

}  // namespace

std::vector<std::string> settingNames() {
  std::vector<std::string> names;
  for (const Option* option : settingsFileOptions()) names.push_back(option->name);
  return names;
}

std::string readSettings(const std::string& text, const std::string& path, Settings& settings) {
  const std::string byteOrderMark = "\xef\xbb\xbf";
  std::size_t at = text.compare(0, byteOrderMark.size(), byteOrderMark) == 0 ? 3 : 0;
  std::vector<std::pair<std::string, int>> seen;  // each name set so far, with its line
  Settings overridden;  // what the file sets that the command line gave: read, then let go
  for (int number = 1; at < text.size(); ++number) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string raw = text.substr(at, end - at);
    at = end + 1;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    if (raw.find('\0') != std::string::npos) {
      return where + "a NUL byte: a settings file is text";
    }
    const std::string line = trimmed(raw);
    if (line.empty() || line[0] == '#') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      return where + quotedWord(line) + " is not a 'name = value' line";
    }
    const std::string name = trimmed(line.substr(0, equals));
    const std::string value = trimmed(line.substr(equals + 1));
    const Option* option = setting(name);
    if (option == nullptr) {
      return where + "unknown setting " + quotedWord(name) + " (" + namesList() + ")";
    }
    for (const auto& [earlier, first] : seen) {
      if (earlier == name) {
        return where + name + " is set twice (first on line " + std::to_string(first) + ")";
      }
    }
    seen.emplace_back(name, number);
    const std::vector<std::string>& given = settings.given;
    const bool onCommandLine = std::find(given.begin(), given.end(), name) != given.end();
    if (std::string problem = set(onCommandLine ? overridden : settings, *option, value);
        !problem.empty()) {
      return where + problem;
    }
  }
  return "";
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

std::string loadSettings(const std::string& path, bool named, Settings& settings) {
  if (path.empty()) return "";
  const auto cannot = [&](const std::string& why) {
    return "cannot read the settings file " + path + ": " + why;
  };
  // O_NONBLOCK: a FIFO opens at once, with or without a writer, and is refused below.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    // The usual file counts as not there when it cannot be seen at all (a HOME this user may
    // not look into); one that is there and cannot be read is an error.
    struct stat file {};
    if (!named && (error == ENOENT || stat(path.c_str(), &file) != 0)) return "";
    return cannot(std::strerror(error));
  }
  const auto refused = [&](const std::string& why) {
    close(fd);
    return cannot(why);
  };
  struct stat file {};
  if (fstat(fd, &file) != 0) return refused(std::strerror(errno));
  if (S_ISDIR(file.st_mode)) return refused(std::strerror(EISDIR));
  if (!S_ISREG(file.st_mode)) return refused("not a regular file (" + kindOf(file.st_mode) + ")");
  if (kernelFile(fd)) return refused("not a regular file (one of the kernel's)");
  const std::string tooLarge = "larger than " + std::to_string(kMaxSettingsFile / 1024) + " KiB";
  if (static_cast<std::uintmax_t>(file.st_size) > kMaxSettingsFile) return refused(tooLarge);
  std::string text;
  char buffer[4096];
  while (text.size() <= kMaxSettingsFile) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refused(std::strerror(errno));
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  if (text.size() > kMaxSettingsFile) return cannot(tooLarge);
  return readSettings(text, path, settings);
}

}  // namespace dorvane
