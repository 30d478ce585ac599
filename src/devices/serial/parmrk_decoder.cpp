// SPDX-License-Identifier: GPL-3.0-or-later
// ParmrkDecoder: in-band error marks to characters.
#include "devices/serial/parmrk_decoder.h"

namespace dorvane {

// Only state_ outlives a call, so a mark cut off at the end of raw is completed by the next call's
// first bytes.
void ParmrkDecoder::decode(const unsigned char* raw, std::size_t count,
                           std::vector<ReceivedChar>& out) {
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char byte = raw[i];
    switch (state_) {
      case State::plain:
        if (byte == 0377) {
          state_ = State::mark;
        } else {
          out.push_back({byte, false});
        }
        break;
      case State::mark:
        if (byte == 0) {
          state_ = State::markZero;
        } else {
          out.push_back({0377, false});
          // 0377 0377 gives a single 255, while 0377 5 gives 255 and then 5.
          if (byte != 0377) out.push_back({byte, false});
          state_ = State::plain;
        }
        break;
      case State::markZero:
        // Even 0377 is taken literally here: 0377 0 0377 is one damaged 255 and starts no new
        // mark.
        out.push_back({byte, true});
        state_ = State::plain;
        break;
    }
  }
}

}  // namespace dorvane
