// SPDX-License-Identifier: GPL-3.0-or-later
// ControlLines: lines end with "\n"; a line end is never split from its line.
#include "control_lines.h"

namespace radio {

std::optional<std::string> ControlLines::next() {
  const std::size_t end = buffer_.find('\n', start_);
  if (end == std::string::npos) {
    buffer_.erase(0, start_);
    start_ = 0;
    return std::nullopt;
  }
  std::string line = buffer_.substr(start_, end - start_);
  start_ = end + 1;
  return line;
}

std::string ControlLines::takeRest() {
  std::string rest = buffer_.substr(start_);
  buffer_.clear();
  start_ = 0;
  return rest;
}

}  // namespace radio
