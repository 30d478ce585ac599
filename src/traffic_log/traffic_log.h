// SPDX-License-Identifier: GPL-3.0-or-later
// TrafficLog: the CAT traffic of a run in a file (--log FILE), a guest of the tracker's line.
// Each text that goes to the radio and each that comes back is one line:
//
//   TIME DIRECTION TEXT
//
// TIME is the milliseconds since the log was opened; DIRECTION is "to-radio" (for a guest's
// commands "to-radio:" and who asked, as "to-radio:rigctl-client-2") or "from-radio"; TEXT holds
// the bytes as they went, bytes outside the printable range as \xNN and the backslash as \\.
// Lines are appended, and each reaches the file whole, within a tenth of a second; a thread of its
// own writes them, so the run never waits for the file.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "tracker/line_guest.h"

namespace dorvane {

class TrafficLog : public LineGuest {
 public:
  using Clock = std::chrono::steady_clock;
  // The most that waits for the writer; lines beyond it are dropped and counted.
  static constexpr std::size_t kMaxWaiting = 4 * 1024 * 1024;
  // How long the writer gathers lines after the first of a burst before it writes them.
  static constexpr std::chrono::milliseconds kGather{100};

  // Opens the file to append to (made with mode 0644 if it is not there) and starts the writer.
  // std::system_error when it cannot be opened.
  explicit TrafficLog(const std::string& path);
  // Writes what waits, then ends the writer.
  ~TrafficLog() override;
  TrafficLog(const TrafficLog&) = delete;
  TrafficLog& operator=(const TrafficLog&) = delete;

  void textSentFor(std::string_view text, std::string_view source) override;
  void textReceived(std::string_view text) override;

  // Writes what waits and ends the writer; after it nothing more is logged.
  void close();
  // Why the file stopped taking lines ("" while it takes them all): the write that failed, or
  // the lines dropped because the writer fell behind. Valid after close().
  std::string failure() const;

  // One line of the log, with its line end.
  static std::string line(long long milliseconds, std::string_view direction,
                          std::string_view text);

 private:
  void add(std::string_view direction, std::string_view text);
  void write();

  int fd_ = -1;
  Clock::time_point start_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> waiting_;
  std::size_t waitingBytes_ = 0;
  bool closing_ = false;
  int writeError_ = 0;          // errno of the write that failed
  std::size_t written_ = 0;     // lines in the file
  std::size_t dropped_ = 0;     // lines not written
  std::size_t fellBehind_ = 0;  // of those, dropped because too much waited
  std::thread writer_;
};

}  // namespace dorvane
