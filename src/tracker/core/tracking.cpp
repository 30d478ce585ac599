// SPDX-License-Identifier: GPL-3.0-or-later
// Tracking: the keys, the offset they capture or set, and the retune of VFO B.
#include "tracker/core/tracking.h"

#include <cmath>
#include <cstdint>

#include "devices/text/number.h"
#include "kenwood/commands.h"

namespace dorvane {

namespace {

constexpr double kNudge = 100;  // hertz

bool wellFormedVfoA(const RadioReport& report) {
  return kenwood::wellFormedVfoReply(report.lastVfoA().view(), kenwood::ReplyKind::vfoA);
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

double offsetBetween(std::string_view vfoAField, std::string_view vfoBField) {
  return readNumber(Text(vfoAField)) - readNumber(Text(vfoBField));
}

// Tracking on at the offset (VFO A minus VFO B, in hertz).
KeyEffect Tracking::trackAt(double offset) {
  const bool wasOn = on_;
  const float before = offset_;
  on_ = true;
  offset_ = static_cast<float>(offset);
  return {!wasOn, !wasOn || offset_ != before, false};
}

bool Tracking::switchTracking(const RadioReport& report) {
  if (on_) {
    on_ = false;
    return true;
  }
  // Tracking needs both frequencies: without a well-formed FA and FB reply the key does
  // nothing, as VFO B would otherwise be sent to a frequency made of nothing.
  if (!wellFormedVfoA(report) ||
      !kenwood::wellFormedVfoReply(report.lastVfoB().view(), kenwood::ReplyKind::vfoB)) {
    return false;
  }
  on_ = true;
  // The offset comes from the whole frequency fields of the latest complete replies; the
  // difference is rounded to single precision once, when stored.
  offset_ = static_cast<float>(offsetBetween(kenwood::frequencyField(report.lastVfoA().view()),
                                             kenwood::frequencyField(report.lastVfoB().view())));
  return true;
}

KeyEffect Tracking::applyKey(const KeyAction& action, const RadioReport& report) {
  const bool below = minusTyped_;
  minusTyped_ = action.kind == KeyAction::minus;
  switch (action.kind) {
    case KeyAction::none:
    case KeyAction::minus:
      return {};
    case KeyAction::end:
      return {false, false, true};
    case KeyAction::switchTracking: {
      const bool switched = switchTracking(report);
      return {switched, switched && on_, false};
    }
    case KeyAction::offsetDigit: {
      const double hz = 1000.0 * action.digit;
      return trackAt(below ? hz : -hz);
    }
    case KeyAction::nudgeUp:
    case KeyAction::nudgeDown:
      if (!on_) return {};
      return trackAt(static_cast<double>(offset_) +
                     (action.kind == KeyAction::nudgeUp ? -kNudge : kNudge));
  }
  return {};
}

bool Tracking::takeGuestVfoB(std::string_view commands, const RadioReport& report) {
  if (!on_ || !wellFormedVfoA(report)) return false;
  bool taken = false;
  kenwood::forEachCommand(commands, [&](std::string_view command) {
    if (!kenwood::wellFormedVfoReply(command, kenwood::ReplyKind::vfoB)) return;
    offset_ = static_cast<float>(offsetBetween(kenwood::frequencyField(report.lastVfoA().view()),
                                               kenwood::frequencyField(command)));
    taken = true;
  });
  return taken;
}

Text Tracking::retuneCommand(const RadioReport& report) const {
  if (!on_ || !wellFormedVfoA(report)) return {};
  // The whole frequency field of the reply, so VFO A may stand anywhere the field reaches.
  const double vfoA = readNumber(Text(kenwood::frequencyField(report.lastVfoA().view())));
  const double target = vfoA - static_cast<double>(offset_);
  // The command's field holds 11 digits: a target outside them, or not a whole number, cannot
  // be set.
  if (!(target >= 0 && target <= static_cast<double>(kenwood::kMaxFrequency)) ||
      target != std::floor(target)) {
    return {};
  }
  return Text(kenwood::vfoFrequency('B', static_cast<std::uint64_t>(target)));
}

}  // namespace dorvane
