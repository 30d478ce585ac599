// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the simulated radio's log.
#include "support/radio_log.h"

#include <regex>
#include <sstream>

#include "support/test_files.h"

namespace dorvane::testing {

// Each line must match as a whole: a decimal number, a tag without spaces, then the remaining
// text. "12.5 rx FA;" gives 12.5, "rx" and "FA;"; lines of another shape are skipped.
std::vector<LogEntry> readLog(const std::string& path) {
  std::vector<LogEntry> entries;
  std::istringstream lines(readFile(path));
  const std::regex entry(R"(([0-9]+\.[0-9]+) (\S+) (.*))");
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, match, entry)) {
      entries.push_back({std::stod(match[1]), match[2], match[3]});
    }
  }
  return entries;
}

}  // namespace dorvane::testing
