// SPDX-License-Identifier: GPL-3.0-or-later
// ControlLines: cuts the bytes of the control input into lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace radio {

class ControlLines {
 public:
  // Adds bytes as they were read.
  void append(std::string_view bytes) { buffer_.append(bytes); }
  // The next complete line without its "\n", taken off; nothing while no line is complete.
  std::optional<std::string> next();
  // What stands after the last complete line (a line without its line end), taken off.
  std::string takeRest();

 private:
  std::string buffer_;
  std::size_t start_ = 0;  // where the next line begins in buffer_
};

}  // namespace radio
