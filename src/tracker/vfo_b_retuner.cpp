// SPDX-License-Identifier: GPL-3.0-or-later
// retuneCommand: the VFO B set command after every FA reply while tracking is on.
#include "tracker/vfo_b_retuner.h"

#include <cmath>
#include <cstdint>

#include "devices/text/number.h"
#include "kenwood/commands.h"
#include "kenwood/replies.h"

namespace dorvane {

Text retuneCommand(const TrackerState& state) {
  if (!numberEquals(state.tracking, 1) ||
      !kenwood::wellFormedVfoReply(state.lastVfoA.view(), kenwood::ReplyKind::vfoA)) {
    return {};
  }
  // The whole frequency field of the reply, so VFO A may stand anywhere the field reaches.
  const double vfoA = readNumber(Text(kenwood::frequencyField(state.lastVfoA.view())));
  const double target = vfoA - static_cast<double>(state.trackOffset);
  // The command's field holds 11 digits: a target outside them, or not a whole number, cannot
  // be set.
  if (!(target >= 0 && target <= static_cast<double>(kenwood::kMaxFrequency)) ||
      target != std::floor(target)) {
    return {};
  }
  return Text(kenwood::vfoFrequency('B', static_cast<std::uint64_t>(target)));
}

}  // namespace dorvane
