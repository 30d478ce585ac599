// SPDX-License-Identifier: GPL-3.0-or-later
// keyAction, applyKey and the switching of tracking, with the offset it captures.
#include "tracker/key_commands.h"

#include "devices/text/number.h"
#include "kenwood/replies.h"

namespace dorvane {

namespace {

constexpr double kNudge = 100;  // hertz

bool trackingOn(const TrackerState& state) {
  return numberEquals(state.tracking, 1);
}

// Tracking on at the offset (VFO A minus VFO B, in hertz).
KeyEffect trackAt(TrackerState& state, double offset) {
  const bool wasOn = trackingOn(state);
  const float before = state.trackOffset;
  state.tracking = 1;
  state.trackOffset = static_cast<float>(offset);
  return {!wasOn, !wasOn || state.trackOffset != before, false};
}

}  // namespace

KeyAction keyAction(const Text& key) {
  static const Text spaceBar = " ";
  static const Text altX = "-";
  static const Text none = "";
  const Text first = midText(key, 1, 1);
  const Text second = midText(key, 2, 1);
  if (first == spaceBar) return {KeyAction::switchTracking};
  if (second == none) {
    const unsigned char character = key.at(1);
    if (character >= '0' && character <= '9') return {KeyAction::offsetDigit, character - '0'};
    if (character == '-') return {KeyAction::minus};
    if (character == '>') return {KeyAction::nudgeUp};
    if (character == '<') return {KeyAction::nudgeDown};
    return {KeyAction::none};
  }
  if (second == altX) return {KeyAction::end};
  return {KeyAction::switchTracking};
}

bool switchTracking(TrackerState& state) {
  if (trackingOn(state)) {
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

KeyEffect applyKey(TrackerState& state, const KeyAction& action) {
  const bool below = state.minusTyped;
  state.minusTyped = action.kind == KeyAction::minus;
  switch (action.kind) {
    case KeyAction::none:
    case KeyAction::minus:
      return {};
    case KeyAction::end:
      return {false, false, true};
    case KeyAction::switchTracking: {
      const bool switched = switchTracking(state);
      return {switched, switched && trackingOn(state), false};
    }
    case KeyAction::offsetDigit: {
      const double hz = 1000.0 * action.digit;
      return trackAt(state, below ? hz : -hz);
    }
    case KeyAction::nudgeUp:
    case KeyAction::nudgeDown:
      if (!trackingOn(state)) return {};
      return trackAt(state, static_cast<double>(state.trackOffset) +
                                (action.kind == KeyAction::nudgeUp ? -kNudge : kNudge));
  }
  return {};
}

bool takeGuestVfoB(TrackerState& state, std::string_view commands) {
  if (!numberEquals(state.tracking, 1) ||
      !kenwood::wellFormedVfoReply(state.lastVfoA.view(), kenwood::ReplyKind::vfoA)) {
    return false;
  }
  bool taken = false;
  for (std::size_t at = 0; at < commands.size();) {
    const std::size_t end = commands.find(';', at);
    if (end == std::string_view::npos) break;
    const std::string_view command = commands.substr(at, end + 1 - at);
    at = end + 1;
    if (!kenwood::wellFormedVfoReply(command, kenwood::ReplyKind::vfoB)) continue;
    const double offset = readNumber(Text(kenwood::frequencyField(state.lastVfoA.view()))) -
                          readNumber(Text(kenwood::frequencyField(command)));
    state.trackOffset = static_cast<float>(offset);
    taken = true;
  }
  return taken;
}

}  // namespace dorvane
