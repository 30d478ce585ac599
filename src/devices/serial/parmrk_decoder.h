// SPDX-License-Identifier: GPL-3.0-or-later
// ParmrkDecoder: turns the byte stream of a terminal device that marks damaged characters
// in-band into characters with a damaged flag.
#pragma once

#include <cstddef>
#include <vector>

namespace dorvane {

struct ReceivedChar {
  unsigned char value = 0;
  bool damaged = false;  // framing error, parity error or break (a break arrives as 0)
  friend bool operator==(const ReceivedChar&, const ReceivedChar&) = default;
};

// The marks: 0377 0377 is a data byte 255; 0377 0 c is c damaged; 0377 0 0 is a break. A mark
// may be split across calls. 0377 followed by any other byte is taken as two plain bytes.
class ParmrkDecoder {
 public:
  // Appends the characters that raw completes to out.
  void decode(const unsigned char* raw, std::size_t count, std::vector<ReceivedChar>& out);
  // True while the start of a mark waits for its rest.
  bool midMark() const { return state_ != State::plain; }

 private:
  enum class State { plain, mark, markZero };
  State state_ = State::plain;
};

}  // namespace dorvane
