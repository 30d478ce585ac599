// SPDX-License-Identifier: GPL-3.0-or-later
// ControlInput: the control interface's two ends, lines read from standard input and the
// answer lines written to standard output.
#pragma once

#include <string>
#include <vector>

#include "control_lines.h"

namespace radio {

class ControlInput {
 public:
  // Whether standard input is still to be watched: false once it has ended or was closed.
  bool open() const { return open_; }
  // Reads what standard input has (call when poll says it is ready) and returns the lines
  // completed by it. At its end, open() turns false and ended() true.
  std::vector<std::string> read();
  // Whether standard input has come to its end (not just been closed under the program).
  bool ended() const { return ended_; }
  // The line that stood unfinished when the input ended, taken off.
  std::string takeRest() { return lines_.takeRest(); }
  // Stops watching standard input (poll found it closed).
  void close() { open_ = false; }

 private:
  ControlLines lines_;
  bool open_ = true;
  bool ended_ = false;
};

// Writes `line` and a line end to standard output, whole; gives up quietly once nobody reads
// the answers any more (the radio goes on).
void writeAnswer(const std::string& line);

}  // namespace radio
