// SPDX-License-Identifier: GPL-3.0-or-later
// Keyer: "TX;" and "RX;" among the commands sent.
#include "rigctld/keyer.h"

#include "kenwood/commands.h"

namespace dorvane {

void Keyer::sent(std::string_view text, std::uint64_t client) {
  const bool keyedIfKeyed = kenwood::keyedAfter(text, true);
  const bool keyedIfNot = kenwood::keyedAfter(text, false);
  // A text that neither keys nor unkeys the transmitter leaves it as it was, whatever that was.
  if (keyedIfKeyed != keyedIfNot) return;
  keyer_ = keyedIfKeyed ? client : 0;
  unkeyOwed_ = false;
}

void Keyer::leaving(std::uint64_t client) {
  if (keyer_ == 0 || client != keyer_) return;
  keyer_ = 0;
  unkeyOwed_ = true;  // the transmitter it keyed is unkeyed between the next turns
}

}  // namespace dorvane
