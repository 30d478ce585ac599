// SPDX-License-Identifier: GPL-3.0-or-later
// CommandFramer: commands end with ";"; what stands between them is skipped.
#include "command_framer.h"

namespace radio {

std::optional<std::string> CommandFramer::take(unsigned char byte) {
  if (partial_.empty() && (byte <= ' ' || byte == 0x7f)) return std::nullopt;
  if (partial_.size() < kMaxCommand || byte == ';') partial_.push_back(static_cast<char>(byte));
  if (byte != ';') return std::nullopt;
  std::string command;
  command.swap(partial_);
  return command;
}

}  // namespace radio
