// SPDX-License-Identifier: GPL-3.0-or-later
// CommandFramer: cuts the received byte stream into commands, each ending with ";".
#pragma once

#include <optional>
#include <string>

namespace radio {

class CommandFramer {
 public:
  // Longest command kept; the rest of a longer one is dropped up to its ";" (and the
  // truncated text is still handed on, so it is answered as malformed).
  static constexpr std::size_t kMaxCommand = 64;

  // Takes one received byte. Blanks and control characters (CR, LF, NUL, ...) between
  // commands are skipped; once a command has begun every byte up to ";" belongs to it.
  // Returns the command, ";" included, when this byte completes one.
  std::optional<std::string> take(unsigned char byte);
  // Whether a command has begun and not yet ended.
  bool inCommand() const { return !partial_.empty(); }

 private:
  std::string partial_;
};

}  // namespace radio
