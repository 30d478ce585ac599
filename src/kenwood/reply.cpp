// SPDX-License-Identifier: GPL-3.0-or-later
// readReply: a reply's kind, the text taken for it, its form and its fields.
#include "kenwood/reply.h"

namespace dorvane::kenwood {

namespace {

// The places of the IF reply's fields counted from its end, ";" the 1st.
constexpr std::size_t kTransmitFromEnd = 10;
constexpr std::size_t kModeFromEnd = 9;
constexpr std::size_t kFunctionFromEnd = 8;
constexpr std::size_t kScanFromEnd = 7;
constexpr std::size_t kSplitFromEnd = 6;

constexpr std::size_t kScanAt = 32;

bool tailForm(std::string_view text) {
  return text.size() >= kShortestInfo && text.size() <= kLongestInfo && text.back() == ';';
}

// The field that stands `fromEnd` places from the end of a reply of the tail form, or at
// `position` of any other, when the reply reaches it.
std::optional<char> fieldAt(const Reply& reply, std::size_t position, std::size_t fromEnd) {
  if (tailForm(reply.text)) return reply.text[reply.text.size() - fromEnd];
  if (position > reply.text.size()) return std::nullopt;
  return reply.text[position - 1];
}

// An IF reply of the tail form behind stray characters: the longest tail of kShortestInfo to
// kLongestInfo characters that begins "IF" with 11 digits at 3 to 13 and ends ";"; empty when
// none does.
std::string_view infoTail(std::string_view text) {
  for (std::size_t length = kLongestInfo; length >= kShortestInfo; --length) {
    if (text.size() <= length) continue;
    const std::string_view tail = text.substr(text.size() - length);
    if (replyKind(tail) == ReplyKind::info && tail.back() == ';' &&
        readFrequency(frequencyField(tail))) {
      return tail;
    }
  }
  return {};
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
  reply.headKind = reply.kind;
  reply.text = text;
  reply.refusal = text == kRefusal;
  if (reply.kind == ReplyKind::other || text.size() > replyLength(reply.kind)) {
    const ReplyTail tail = replyTail(text);
    if (reply.kind == ReplyKind::other || tail.kind == reply.kind) {
      reply.kind = tail.kind;
      if (!tail.reply.empty()) reply.text = tail.reply;
    }
    if (tail.kind == ReplyKind::other &&
        (reply.kind == ReplyKind::other || (reply.kind == ReplyKind::info && !tailForm(text)))) {
      const std::string_view info = infoTail(text);
      if (!info.empty()) {
        reply.kind = ReplyKind::info;
        reply.text = info;
      }
    }
  }
  switch (reply.kind) {
    case ReplyKind::info:
      reply.wellFormed = wellFormedInfoReply(reply.text);
      reply.transmit = fieldAt(reply, kTransmitAt, kTransmitFromEnd);
      reply.mode = fieldAt(reply, kModeAt, kModeFromEnd);
      reply.function = fieldAt(reply, kFunctionAt, kFunctionFromEnd);
      reply.scan = fieldAt(reply, kScanAt, kScanFromEnd);
      reply.split = fieldAt(reply, kSplitAt, kSplitFromEnd);
      reply.fieldsReadable = tailForm(reply.text) &&
                             readFrequency(frequencyField(reply.text)).has_value() &&
                             *reply.function >= '0' && *reply.function <= '2' &&
                             (*reply.split == '0' || *reply.split == '1');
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
