// SPDX-License-Identifier: GPL-3.0-or-later
// RadioView: the latest replies the radio sent, read at the radio's own field positions.
#include "rigctld/radio_view.h"

#include <optional>

#include "kenwood/commands.h"

namespace dorvane {

namespace {

using kenwood::ReplyKind;

std::uint64_t frequencyOf(const std::string& reply) {
  // A field that does not read as a frequency comes back as 0 hertz, so 0 stands for "not known"
  // here.
  return kenwood::readFrequency(kenwood::frequencyField(reply)).value_or(0);
}

}  // namespace

RadioView::Taken RadioView::takeReply(std::string_view reply) {
  ReplyKind kind = kenwood::replyKind(reply);
  if (kind == ReplyKind::other) {
    // Kind and text are replaced together: the checks and copies below must work on the reply
    // without the stray characters ahead of it.
    const kenwood::ReplyTail tail = kenwood::replyTail(reply);
    kind = tail.kind;
    reply = tail.reply;
  }
  switch (kind) {
    case ReplyKind::info:
      if (!kenwood::readableInfoReply(reply)) break;
      // Stored before the VFO copies are touched, since function() and displayFrequency() read
      // info_ and must see the new reply.
      info_ = std::string(reply.substr(0, kenwood::kInfoLength));
      // The display frequency is that of the VFO on the display: the latest report of it.
      if (function() == '0' && !vfoA_.empty()) {
        // Rebuilt in the form of an FA reply so vfoA() reads it the same way. An empty copy stays
        // empty, so complete() still waits for the radio's own FA reply, and with a memory on the
        // display neither copy changes.
        vfoA_ = kenwood::vfoFrequency('A', displayFrequency());
      } else if (function() == '1' && !vfoB_.empty()) {
        vfoB_ = kenwood::vfoFrequency('B', displayFrequency());
      }
      return {kind, true};
    case ReplyKind::vfoA:
    case ReplyKind::vfoB:
      // A malformed reply leaves the earlier copy in place and is returned with its kind but not
      // as taken.
      if (!kenwood::wellFormedVfoReply(reply, kind)) break;
      (kind == ReplyKind::vfoA ? vfoA_ : vfoB_) = std::string(reply);
      return {kind, true};
    case ReplyKind::other:
      break;
  }
  return {kind, false};
}

bool RadioView::shows(std::string_view commands) const {
  // Each command is compared with the state as it stands now, not step by step. The first
  // mismatch, unknown command or missing ";" gives false; an empty list gives true once the view
  // is complete.
  if (!complete()) return false;
  while (!commands.empty()) {
    const std::size_t end = commands.find(';');
    if (end == std::string_view::npos) return false;
    const std::string_view name = commands.substr(0, 2);
    const std::string_view value = commands.substr(2, end - 2);
    commands.remove_prefix(end + 1);
    bool shown = false;
    if (name == "FA" || name == "FB") {
      const std::optional<std::uint64_t> hz = kenwood::readFrequency(value);
      shown = hz && *hz == (name == "FA" ? vfoA() : vfoB());
    } else if (name == "FR" && value.size() == 1) {
      shown = function() == value[0];
    } else if (name == "FT" && value.size() == 1) {
      // Split is on exactly when transmit differs from receive: with function() '0', "FT1;" needs
      // split on and "FT0;" needs it off.
      shown = split() == (value[0] != function());
    } else if (name == "MD" && value.size() == 1) {
      shown = modeDigit() == value[0];
    } else if ((name == "TX" || name == "RX") && value.empty()) {
      shown = transmitting() == (name == "TX");
    }
    if (!shown) return false;
  }
  return true;
}

bool RadioView::complete() const {
  return !info_.empty() && !vfoA_.empty() && !vfoB_.empty();
}

std::uint64_t RadioView::vfoA() const {
  return frequencyOf(vfoA_);
}
std::uint64_t RadioView::vfoB() const {
  return frequencyOf(vfoB_);
}
std::uint64_t RadioView::displayFrequency() const {
  return frequencyOf(info_);
}

char RadioView::function() const {
  // Means something only once an IF reply has been taken; shows() and answerRequest test
  // complete() before relying on it.
  return kenwood::characterAt(info_, kenwood::kFunctionAt, '0');
}
char RadioView::modeDigit() const {
  return kenwood::characterAt(info_, kenwood::kModeAt, '0');
}
bool RadioView::split() const {
  return kenwood::characterAt(info_, kenwood::kSplitAt, '0') == '1';
}
bool RadioView::transmitting() const {
  return kenwood::characterAt(info_, kenwood::kTransmitAt, '0') == '1';
}

}  // namespace dorvane
