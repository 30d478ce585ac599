// Helpers for running tracker routines on a real Console and SerialLine inside a test.
#pragma once

#include <string>

#include "devices/console/screen.h"

namespace dorvane::testing {

// Row r of a screen as its 80 character codes.
std::string screenRow(const Screen& screen, int row);
// Row r with trailing blanks removed.
std::string trimmedRow(const Screen& screen, int row);

// A pipe whose read end stands for the keyboard; keys are written to the other end.
class KeyPipe {
 public:
  KeyPipe();
  ~KeyPipe();
  KeyPipe(const KeyPipe&) = delete;
  KeyPipe& operator=(const KeyPipe&) = delete;
  int readEnd() const { return fds_[0]; }
  void type(const std::string& bytes);

 private:
  int fds_[2] = {-1, -1};
};

// /dev/null opened for writing: where the console's terminal output goes when only the
// model is looked at.
class NullOutput {
 public:
  NullOutput();
  ~NullOutput();
  NullOutput(const NullOutput&) = delete;
  NullOutput& operator=(const NullOutput&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace dorvane::testing
