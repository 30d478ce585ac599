// SPDX-License-Identifier: GPL-3.0-or-later
// TrafficLog: the CAT traffic of a run in a file (--log FILE), a guest of the tracker's line.
// Each text that goes to the radio and each that comes back is one line:
//
//   TIME DIRECTION TEXT
//
// TIME is the milliseconds since the log was opened, on its owner's clock; DIRECTION is
// "to-radio" (for a guest's commands "to-radio:" and who asked, as "to-radio:rigctl-client-2") or
// "from-radio"; TEXT holds the bytes as they went, bytes outside the printable range as \xNN and
// the backslash as \\. Lines are appended, and each reaches the file whole, within a tenth of a
// second; a thread of its own writes them, so the run never waits for the file.
//
// The log is a regular file or a FIFO (or pipe), nothing else. Into a FIFO every line goes in
// one write of at most PIPE_BUF bytes, which a reader gets whole: a text too long for that is
// logged as several lines, each with the text's time and direction. A file that fails a write
// (a full disk) loses the part of a line it took.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "devices/serial/tick_clock.h"
#include "tracker/line_guest.h"

namespace dorvane {

// Why the log was not opened, as one usage error: "cannot open the log PATH: REASON" or "the log
// PATH is WHAT IT IS, not a file or a FIFO".
class LogRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TrafficLog : public LineGuest {
 public:
  // The most that waits for the writer; lines beyond it are dropped and counted.
  static constexpr std::size_t kMaxWaiting = 4 * 1024 * 1024;
  // How long the writer gathers lines after the first of a burst before it writes them.
  static constexpr std::chrono::milliseconds kGather{100};
  // How long opening waits for a program to open a FIFO for reading, and how long close()
  // waits for the lines still to be written.
  static constexpr std::chrono::seconds kReaderWait{1};
  static constexpr std::chrono::seconds kCloseWait{1};

  // Opens the file to append to (made with mode 0644 if it is not there) and starts the writer;
  // its times are read from `clock`, which must outlive the log. LogRefused for anything but a
  // regular file or a FIFO (the radio's device at `radioDevice`, a terminal, a directory, another
  // device, a socket), which is not opened at all; for a FIFO that no program opens for reading
  // within kReaderWait; and for a file that cannot be opened.
  TrafficLog(const std::string& path, TickClock& clock, const std::string& radioDevice = "");
  // close().
  ~TrafficLog() override;
  TrafficLog(const TrafficLog&) = delete;
  TrafficLog& operator=(const TrafficLog&) = delete;

  void textSentFor(std::string_view text, std::string_view source) override;
  void textReceived(std::string_view text) override;

  // Writes what waits and ends the writer, waiting kCloseWait at most on the clock; what is not
  // written by then is counted as not logged. After it nothing more is logged.
  void close();
  // Why lines are missing from the file ("" when none is): the write that failed, or the lines
  // dropped because the writer fell behind or was still waiting at the end. Valid after close().
  std::string failure() const;

  // One line of the log, with its line end.
  static std::string line(long long milliseconds, std::string_view direction,
                          std::string_view text);
  // The same as lines of at most maxBytes each (line ends included), the text cut between its
  // bytes; one line when it fits.
  static std::vector<std::string> lines(long long milliseconds, std::string_view direction,
                                        std::string_view text, std::size_t maxBytes);

 private:
  struct Shared;
  void add(std::string_view direction, std::string_view text);

  TickClock& clock_;
  TickClock::TimePoint start_;
  std::shared_ptr<Shared> shared_;  // also the writer's, which may outlive the log at close()
  std::thread writer_;
  bool closed_ = false;
};

}  // namespace dorvane
