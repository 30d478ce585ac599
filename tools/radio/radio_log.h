// SPDX-License-Identifier: GPL-3.0-or-later
// RadioLog: a record of every command received and every reply sent, one per line, each with
// its monotonic time in seconds and microseconds.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "line_pacer.h"

namespace radio {

class RadioLog {
 public:
  RadioLog() = default;
  ~RadioLog();
  RadioLog(const RadioLog&) = delete;
  RadioLog& operator=(const RadioLog&) = delete;

  // Starts logging to `path` (emptied first). Raises std::runtime_error if it cannot be opened.
  void open(const std::string& path);

  // Writes "<seconds.micro> <tag> <bytes>" and flushes. Tags: "rx" a command received,
  // "drop" one received while silent, "tx" a reply (or raw bytes) sent, "off" bytes that came
  // while switched off, "garbled" bytes that came at another speed, "power" "off" or "on". Bytes
  // outside the printable range are written as \xNN, a backslash as \\. Does nothing when not open.
  void record(Clock::time_point when, std::string_view tag, std::string_view bytes);

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace radio
