// SPDX-License-Identifier: GPL-3.0-or-later
// The /proc readers: per-thread schedstat (or the process's stat) and the status file.
#include "support/process_usage.h"

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace dorvane::testing {

// Both readers take their figures from the text the kernel puts under /proc, opened anew on each
// call, so nothing is kept between calls. CPU time is summed over the thread directories, with the
// process-wide tick counters as the second choice; memory comes from two labelled lines, and a
// label that is absent leaves its field at zero.
double cpuSeconds(pid_t pid) {
  const std::string base = "/proc/" + std::to_string(pid) + "/task";
  double total = 0;
  bool precise = true;
  if (DIR* dir = opendir(base.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream stat(base + "/" + entry->d_name + "/schedstat");
      unsigned long long ns = 0;
      if (stat >> ns) {
        total += static_cast<double>(ns) / 1e9;
      } else {
        // A single unreadable thread makes the sum incomplete, so the whole total is given up for
        // the process's counters.
        precise = false;
      }
    }
    closedir(dir);
  }
  if (precise) return total;
  // Fields 14 and 15 of /proc/PID/stat, after the command name in parentheses.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name may itself hold ")", so the last one is sought; two characters on, field 3
  // begins.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stoull(field);
    if (i == 15) system = std::stoull(field);
  }
  // At 100 ticks a second, 150 user and 50 system ticks give 2.0 seconds.
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

Memory memoryOf(pid_t pid) {
  Memory memory;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) memory.peakKiB = std::stol(line.substr(6));
    if (line.rfind("VmRSS:", 0) == 0) memory.residentKiB = std::stol(line.substr(6));
  }
  return memory;
}

double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace dorvane::testing
