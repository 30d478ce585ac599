// retuneVfoB: the VFO B set command after every FA reply while tracking is on.
#include "tracker/vfo_b_retuner.h"

#include <cmath>

#include "devices/serial/serial_line.h"
#include "devices/text/number.h"

namespace dorvane {

void retuneVfoB(Tracker& tracker) {
  static const Text command = "FB000";
  static const Text zeros = "00000000";
  const TrackerState& state = tracker.state;
  const double vfoA = readNumber(midText(state.lastVfoA, 6, 9));
  const double target = vfoA - static_cast<double>(state.trackOffset);
  // The command carries "000" for the digits of 100 MHz and above, so the field can only
  // hold 0 to 99,999,999 Hz; a target outside that, or not a whole number, cannot be set.
  if (!(target >= 0 && target <= 99999999) || target != std::floor(target)) return;
  // numberText gives a blank and the digits; the field is those digits with leading zeros.
  const Text digits = midText(numberText(target), 2, 8);
  const Text field = rightText(joinText(zeros, digits), 8);
  tracker.line.sendText(joinText(joinText(command, field), rightText(state.lastVfoA, 1)));
}

}  // namespace dorvane
