// SPDX-License-Identifier: GPL-3.0-or-later
// Keyer: which rigctl client keyed the transmitter, followed in what goes out on the line, and
// the "RX;" owed once that client has gone with the transmitter still keyed.
#pragma once

#include <cstdint>
#include <string_view>

namespace dorvane {

class Keyer {
 public:
  // A text has been handed to the line, with the client whose commands it carries (0 for
  // none): "TX;" keys the transmitter for that client, "RX;" unkeys it, whoever sent it.
  void sent(std::string_view text, std::uint64_t client);
  // The client is about to go: if it keyed the transmitter, "RX;" is owed.
  void leaving(std::uint64_t client);
  // "RX;" is owed, until it has gone out.
  bool unkeyOwed() const { return unkeyOwed_; }
  void unkeySent() { unkeyOwed_ = false; }

 private:
  std::uint64_t keyer_ = 0;  // the client whose "TX;" keyed the transmitter, 0 for none
  bool unkeyOwed_ = false;   // the keyer has gone with the transmitter keyed
};

}  // namespace dorvane
