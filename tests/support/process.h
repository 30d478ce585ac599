// SPDX-License-Identifier: GPL-3.0-or-later
// Process: a program started as a child for a test, a benchmark or the soak run, with its
// standard input and output on pipes. The destructor ends it and whatever it left in its process
// group, so nothing is left behind. OutputDrain reads a child's output away on a thread of its
// own, so the child never waits on it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace dorvane::testing {

struct ExitStatus {
  bool signaled = false;  // ended by a signal rather than by exit
  int code = 0;           // the exit status, when not signaled
  int signal = 0;         // the signal, when signaled
};

// Where the child's standard error goes.
enum class ErrorOutput { shared, discarded };
// Where the child's standard input comes from: a pipe, or a terminal (the slave side of a fresh
// pseudo-terminal, raw, 80x25, that is nobody's controlling terminal), as a full-screen program
// needs; either way write() puts bytes into it.
enum class Input { pipe, terminal };

// A pseudo-terminal for a child's keys: raw, 80 columns by 25 rows, both ends close-on-exec.
// Raises std::runtime_error.
struct KeyTerminal {
  int master = -1;
  int slave = -1;
};
KeyTerminal openKeyTerminal();

class Process {
 public:
  // Starts argv[0] (looked up in PATH when it holds no "/") with the arguments that follow, the
  // caller's environment plus `extraEnv` (NAME, value; replacing a variable of the same name)
  // and a process group of its own. Standard error is the caller's unless `errors` discards it;
  // standard input is a pipe or a terminal as `input` says.
  // Raises std::runtime_error if it cannot be started.
  explicit Process(std::vector<std::string> argv,
                   std::vector<std::pair<std::string, std::string>> extraEnv = {},
                   ErrorOutput errors = ErrorOutput::shared, Input input = Input::pipe);
  // stop().
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  // The read end of the child's standard output (non-blocking).
  int outputFd() const { return stdout_; }

  // Writes `bytes` to the child's standard input; false if the child no longer reads it.
  bool write(std::string_view bytes);
  // Writes `line` and a line end.
  bool writeLine(const std::string& line) { return write(line + "\n"); }
  // Closes the child's standard input (end of file for the child; a hang-up for a terminal).
  void closeStdin();

  // The next line of the child's standard output without its line end; nothing when no
  // full line came within `timeoutMs` or the output ended.
  std::optional<std::string> readLine(int timeoutMs);
  // Reads lines until one satisfies `wanted` (returned) or `timeoutMs` has passed in all.
  template <typename Predicate>
  std::optional<std::string> readLineUntil(Predicate wanted, int timeoutMs);
  // Reads and throws away what the child has written so far; how many bytes that was.
  std::size_t drainOutput();
  // True once standard output has ended (the child closed it or ended).
  bool outputEnded() const { return outputEnded_; }

  // Sends `signal` to the child (the child alone, not its group).
  void signal(int signal);
  // Waits up to `timeoutMs` for the child to end and returns how it ended; nothing if it
  // still runs. Once it has ended the status is kept and returned again.
  std::optional<ExitStatus> waitExit(int timeoutMs);
  bool running() { return !waitExit(0).has_value(); }

  // Ends the child if it still runs (SIGTERM to its process group, SIGKILL after a grace
  // period), then SIGKILL to anything left in the group; reaps it and closes the pipes.
  void stop();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int stdin_ = -1;
  int stdout_ = -1;
  std::string buffered_;
  bool outputEnded_ = false;
  std::optional<ExitStatus> status_;
};

template <typename Predicate>
std::optional<std::string> Process::readLineUntil(Predicate wanted, int timeoutMs) {
  // Lines are read with the time left; a slow producer still gets the whole budget.
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count();
    if (spent >= timeoutMs) return std::nullopt;
    auto line = readLine(static_cast<int>(timeoutMs - spent));
    if (!line) return std::nullopt;
    if (wanted(*line)) return line;
  }
}

class OutputDrain {
 public:
  explicit OutputDrain(Process& child);
  ~OutputDrain();  // stops reading
  OutputDrain(const OutputDrain&) = delete;
  OutputDrain& operator=(const OutputDrain&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace dorvane::testing
