// PtyRadio: the benchmark plays the radio itself on a pseudo-terminal master, answering at once
// with no line pacing, so what is measured is dorvane's own time.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

class PtyRadio {
 public:
  PtyRadio();  // raw 8-bit pty pair; raises std::runtime_error
  ~PtyRadio();
  PtyRadio(const PtyRadio&) = delete;
  PtyRadio& operator=(const PtyRadio&) = delete;

  const std::string& slavePath() const { return slavePath_; }
  int masterFd() const { return master_; }

  // Waits up to `timeoutMs` for bytes from dorvane and returns the commands they complete,
  // each ";" included; `at` is when the read returned.
  std::vector<std::string> readCommands(int timeoutMs, Clock::time_point& at);
  // Writes all of `bytes` (waiting while the pty is full); returns when the last is written.
  void send(const std::string& bytes);

 private:
  int master_ = -1;
  int slaveKeeper_ = -1;
  std::string slavePath_;
  std::string partial_;
};

// Replies as the radio builds them: "FA"/"FB", eleven digits, ";", and a 38-character IF reply.
std::string vfoReply(char letter, std::uint64_t hz);
std::string infoReply(std::uint64_t hz);

}  // namespace bench
