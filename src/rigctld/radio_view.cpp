// RadioView: the latest replies the radio sent, read at the radio's own field positions.
#include "rigctld/radio_view.h"

namespace dorvane {

namespace {

using kenwood::ReplyKind;

std::uint64_t frequencyOf(const std::string& reply) {
  return kenwood::readFrequency(kenwood::frequencyField(reply)).value_or(0);
}

}  // namespace

RadioView::Taken RadioView::takeReply(std::string_view reply) {
  ReplyKind kind = kenwood::replyKind(reply);
  if (kind == ReplyKind::other) {
    const kenwood::ReplyTail tail = kenwood::replyTail(reply);
    kind = tail.kind;
    reply = tail.reply;
  }
  switch (kind) {
    case ReplyKind::info:
      if (!kenwood::readableInfoReply(reply)) break;
      info_ = std::string(reply.substr(0, kenwood::kInfoLength));
      return {kind, true};
    case ReplyKind::vfoA:
    case ReplyKind::vfoB:
      if (!kenwood::wellFormedVfoReply(reply, kind)) break;
      (kind == ReplyKind::vfoA ? vfoA_ : vfoB_) = std::string(reply);
      return {kind, true};
    case ReplyKind::other:
      break;
  }
  return {kind, false};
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
