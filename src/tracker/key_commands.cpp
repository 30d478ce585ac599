// keyAction and the switching of tracking, with the offset it captures.
#include "tracker/key_commands.h"

#include "devices/text/number.h"
#include "kenwood/replies.h"

namespace dorvane {

KeyAction keyAction(const Text& key) {
  static const Text spaceBar = " ";
  static const Text altX = "-";
  static const Text none = "";
  const Text first = midText(key, 1, 1);
  const Text second = midText(key, 2, 1);
  if (first == spaceBar) return KeyAction::switchTracking;
  if (second == none) return KeyAction::none;
  if (second == altX) return KeyAction::end;
  return KeyAction::switchTracking;
}

bool switchTracking(TrackerState& state) {
  if (numberEquals(state.tracking, 1)) {
    state.tracking = 0;
    return true;
  }
  // Tracking needs both frequencies: without a well-formed FA and FB reply the key does
  // nothing, as VFO B would otherwise be sent to a frequency made of nothing.
  if (!kenwood::wellFormedVfoReply(state.lastVfoA.view(), kenwood::ReplyKind::vfoA) ||
      !kenwood::wellFormedVfoReply(state.lastVfoB.view(), kenwood::ReplyKind::vfoB)) {
    return false;
  }
  state.tracking = 1;
  // The offset comes from the whole frequency fields of the latest complete replies; the
  // difference is taken in double precision and rounded to single precision once, when stored.
  const double offset = readNumber(Text(kenwood::frequencyField(state.lastVfoA.view()))) -
                        readNumber(Text(kenwood::frequencyField(state.lastVfoB.view())));
  state.trackOffset = static_cast<float>(offset);
  return true;
}

}  // namespace dorvane
