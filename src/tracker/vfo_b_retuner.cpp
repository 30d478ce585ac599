// retuneVfoB: the VFO B set command after every FA reply while tracking is on.
#include "tracker/vfo_b_retuner.h"

#include <cmath>

#include "devices/serial/serial_line.h"
#include "devices/text/number.h"
#include "tracker/reply_decoder.h"

namespace dorvane {

void retuneVfoB(Tracker& tracker) {
  static const Text typeFA = "FA";
  static const Text command = "FB";
  static const Text zeros = "00000000000";
  static const Text end = ";";
  const TrackerState& state = tracker.state;
  if (!wellFormedVfoReply(state.lastVfoA, typeFA)) return;
  // The whole frequency field of the reply, so VFO A may stand anywhere the field reaches.
  const double vfoA = readNumber(midText(state.lastVfoA, 3, 11));
  const double target = vfoA - static_cast<double>(state.trackOffset);
  // The command's field holds 11 digits: a target outside them, or not a whole number, cannot
  // be set.
  if (!(target >= 0 && target <= 99999999999.0) || target != std::floor(target)) return;
  // numberText gives a blank and the digits; the field is those digits with leading zeros.
  const Text digits = midText(numberText(target), 2, 11);
  const Text field = rightText(joinText(zeros, digits), 11);
  tracker.line.sendText(joinText(joinText(command, field), end));
}

}  // namespace dorvane
