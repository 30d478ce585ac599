// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated radio's log (dorvane-radio --log) as tests read it.
#pragma once

#include <string>
#include <vector>

namespace dorvane::testing {

// One line of the log: when (seconds of the radio's monotonic clock), what ("rx" a command
// received, "tx" a reply sent, ...), and the bytes.
struct LogEntry {
  double at;
  std::string tag;
  std::string text;
};

// The entries of the log at `path`, in order; none when it cannot be read.
std::vector<LogEntry> readLog(const std::string& path);

}  // namespace dorvane::testing
