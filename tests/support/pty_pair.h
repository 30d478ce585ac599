// PtyPair: a real pseudo-terminal pair in raw 8-bit mode, standing in for a serial cable.
#pragma once

#include <string>

namespace dorvane::testing {

class PtyPair {
 public:
  PtyPair();  // both ends raw; fails the test on error
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  int master() const { return master_; }
  const std::string& slavePath() const { return slavePath_; }
  // Closes the master end, as when the cable is pulled.
  void closeMaster();

  // Writes all bytes to the master end.
  void writeMaster(const std::string& bytes);
  // Reads from the master end until `count` bytes came or `timeoutMs` passed.
  std::string readMaster(std::size_t count, int timeoutMs);
  // Reads from the master end until `suffix` ends what was read or `timeoutMs` passed.
  std::string readMasterUntil(const std::string& suffix, int timeoutMs);

 private:
  int master_ = -1;
  int slaveKeeper_ = -1;  // keeps the slave side alive so the master never sees a hang-up
  std::string slavePath_;
};

}  // namespace dorvane::testing
