// SPDX-License-Identifier: GPL-3.0-or-later
// Keyer: which rigctl client keyed the transmitter, followed in what goes out on the line, and
// whether that client has gone with the transmitter still keyed.
#pragma once

#include <cstdint>
#include <string_view>

namespace dorvane {

class Keyer {
 public:
  // A text has been handed to the line, with the client whose commands it carries (0 for
  // none): "TX;" keys the transmitter for that client, "RX;" unkeys it, whoever sent it.
  void sent(std::string_view text, std::uint64_t client);
  // The client is about to go. A transmitter it keyed stays keyed: a script may key with one
  // connection and unkey with the next. The tracker's transmit limit ends it if nothing else
  // does.
  void leaving(std::uint64_t client);
  // The client that keyed the transmitter has gone, and nothing has unkeyed it since.
  bool keyerGone() const { return keyerGone_; }

 private:
  std::uint64_t keyer_ = 0;  // the client whose "TX;" keyed the transmitter, 0 for none
  bool keyerGone_ = false;
};

}  // namespace dorvane
