// SPDX-License-Identifier: GPL-3.0-or-later
// Keyer: "TX;" and "RX;" among the commands sent.
#include "rigctld/keyer.h"

#include "kenwood/commands.h"

namespace dorvane {

void Keyer::sent(std::string_view text, std::uint64_t client) {
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    if (end == std::string_view::npos) return;
    const std::string_view command = text.substr(0, end + 1);
    text.remove_prefix(end + 1);
    if (command == kenwood::kTransmitCommand) {
      keyer_ = client;
      unkeyOwed_ = false;
    } else if (command == kenwood::kReceiveCommand) {
      keyer_ = 0;
      unkeyOwed_ = false;
    }
  }
}

void Keyer::leaving(std::uint64_t client) {
  if (keyer_ == 0 || client != keyer_) return;
  keyer_ = 0;
  unkeyOwed_ = true;  // the transmitter it keyed is unkeyed between the next turns
}

}  // namespace dorvane
