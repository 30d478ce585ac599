// SPDX-License-Identifier: GPL-3.0-or-later
// PtyPair: a real pseudo-terminal pair in raw 8-bit mode standing in for a serial cable; the
// caller plays the radio on the master end.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace dorvane::testing {

class PtyPair {
 public:
  using Clock = std::chrono::steady_clock;

  PtyPair();  // both ends raw, the master non-blocking; raises std::runtime_error
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  int master() const { return master_; }
  const std::string& slavePath() const { return slavePath_; }
  // Closes the master end, as when the cable is pulled; reads return at once from then on.
  void closeMaster();

  // How many bytes written to the master end wait on the slave side, not yet read there.
  std::size_t waitingAtSlave() const;
  // Writes all bytes to the master end, waiting while the pty is full.
  void writeMaster(const std::string& bytes);
  // Reads from the master end until `count` bytes came or `timeoutMs` passed.
  std::string readMaster(std::size_t count, int timeoutMs);
  // Reads from the master end until `suffix` ends what was read or `timeoutMs` passed.
  std::string readMasterUntil(const std::string& suffix, int timeoutMs);
  // Waits up to `timeoutMs` for bytes and returns the commands they complete, each ";"
  // included (a command cut off by the read is kept for the next call); `at` is when the read
  // returned.
  std::vector<std::string> readCommands(int timeoutMs, Clock::time_point& at);

 private:
  int master_ = -1;
  int slaveKeeper_ = -1;  // keeps the slave side alive so the master never sees a hang-up
  std::string slavePath_;
  std::string partial_;  // the start of a command not yet ended by ";"
};

}  // namespace dorvane::testing
