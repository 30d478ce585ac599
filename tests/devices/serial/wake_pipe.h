// SPDX-License-Identifier: GPL-3.0-or-later
// WakePipe: a pipe whose read end stands for a descriptor a waiting receive also watches (the
// keyboard, a network client).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace dorvane::testing {

class WakePipe {
 public:
  WakePipe() {
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) ADD_FAILURE() << "no pipe";
  }
  ~WakePipe() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;

  int readEnd() const { return fds_[0]; }
  // Makes the read end readable.
  void ring() { EXPECT_EQ(::write(fds_[1], "k", 1), 1); }
  // Reads everything rung so far.
  void drain() {
    char c;
    while (::read(fds_[0], &c, 1) == 1) {
    }
  }

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace dorvane::testing
