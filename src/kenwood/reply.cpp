// SPDX-License-Identifier: GPL-3.0-or-later
// readReply: a reply's kind, the text taken for it, its form and its fields.
#include "kenwood/reply.h"

namespace dorvane::kenwood {

namespace {

std::optional<char> fieldAt(const Reply& reply, std::size_t position) {
  if (position > reply.text.size()) return std::nullopt;
  return reply.text[position - 1];
}

}  // namespace

std::string_view queryFor(ReplyKind kind) {
  switch (kind) {
    case ReplyKind::info:
      return kInfoQuery;
    case ReplyKind::vfoA:
      return kVfoAQuery;
    case ReplyKind::vfoB:
      return kVfoBQuery;
    case ReplyKind::other:
      break;
  }
  return {};
}

std::size_t replyLength(ReplyKind kind) {
  switch (kind) {
    case ReplyKind::info:
      return kInfoLength;
    case ReplyKind::vfoA:
    case ReplyKind::vfoB:
      return kVfoLength;
    case ReplyKind::other:
      break;
  }
  return 0;
}

Reply readReply(std::string_view text) {
  Reply reply;
  reply.kind = replyKind(text);
  reply.text = text;
  reply.refusal = text == kRefusal;
  if (reply.kind == ReplyKind::other || text.size() > replyLength(reply.kind)) {
    const ReplyTail tail = replyTail(text);
    if (reply.kind == ReplyKind::other || tail.kind == reply.kind) {
      reply.kind = tail.kind;
      if (!tail.reply.empty()) reply.text = tail.reply;
    }
  }
  switch (reply.kind) {
    case ReplyKind::info:
      reply.wellFormed = wellFormedInfoReply(reply.text);
      reply.transmit = fieldAt(reply, kTransmitAt);
      reply.mode = fieldAt(reply, kModeAt);
      reply.function = fieldAt(reply, kFunctionAt);
      reply.split = fieldAt(reply, kSplitAt);
      break;
    case ReplyKind::vfoA:
    case ReplyKind::vfoB:
      reply.wellFormed = wellFormedVfoReply(reply.text, reply.kind);
      break;
    case ReplyKind::other:
      return reply;
  }
  reply.frequency = readFrequency(frequencyField(reply.text));
  return reply;
}

}  // namespace dorvane::kenwood
