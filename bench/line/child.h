// Child: a program the line benchmark starts, with its standard input and output on pipes, and
// what the benchmark reads about it from /proc (CPU time, resident memory).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bench {

class Child {
 public:
  // Starts argv[0] (looked up in PATH when it holds no "/") in a process group of its own, with
  // `env` added to the environment. Standard error goes to /dev/null unless `showErrors`.
  // Raises std::runtime_error.
  Child(std::vector<std::string> argv, std::vector<std::pair<std::string, std::string>> env = {},
        bool showErrors = false);
  // Ends the child's process group (SIGTERM, then SIGKILL after two seconds) and reaps it.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  int outputFd() const { return stdout_; }  // non-blocking

  // Writes all of `bytes` to the child's standard input; false once it no longer reads.
  bool write(std::string_view bytes);
  // The next line of its output without the line end, or nothing after `timeoutMs`.
  std::optional<std::string> readLine(int timeoutMs);
  // Reads and throws away what the child has written so far; returns how many bytes.
  std::size_t drainOutput();
  void stop();

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  std::string buffered_;
};

// The CPU time all threads of `pid` have used so far, in seconds (scheduler nanoseconds where
// the kernel keeps them, clock ticks otherwise).
double cpuSeconds(pid_t pid);

struct Memory {
  long peakKiB = 0;      // VmHWM
  long residentKiB = 0;  // VmRSS
};
Memory memoryOf(pid_t pid);

// The path of `program` in PATH, or nothing.
std::optional<std::string> findInPath(const std::string& program);

// Seconds on the steady clock, the clock dorvane-radio stamps its log with.
double nowSeconds();

}  // namespace bench
