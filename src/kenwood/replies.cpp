// SPDX-License-Identifier: GPL-3.0-or-later
// The replies' kinds, lengths and well-formedness, and reading their frequency field.
#include "kenwood/replies.h"

namespace dorvane::kenwood {

namespace {

// Tells a reply's kind by its first two letters, checks its form and cuts out its fields. The
// texts returned are views into the caller's text, which must outlive them. The form checks test
// the length before anything else about the text, because back() and indexing do no checking of
// their own; keep that order when adding a condition.
bool allDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  // The loop finds no fault in an empty text, so it is refused here.
  return !text.empty();
}

std::string_view lastOf(std::string_view text, std::size_t count) {
  // A text no longer than `count` comes back whole; the subtraction would otherwise wrap.
  return text.size() > count ? text.substr(text.size() - count) : text;
}

}  // namespace

ReplyKind replyKind(std::string_view reply) {
  const std::string_view type = reply.substr(0, 2);
  if (type == "IF") return ReplyKind::info;
  if (type == "FA") return ReplyKind::vfoA;
  if (type == "FB") return ReplyKind::vfoB;
  return ReplyKind::other;
}

std::size_t replyLength(char first) {
  if (first == 'I') return kInfoLength;
  if (first == 'F') return kVfoLength;
  return 0;
}

bool wellFormedVfoReply(std::string_view reply, ReplyKind kind) {
  return (kind == ReplyKind::vfoA || kind == ReplyKind::vfoB) && reply.size() == kVfoLength &&
         replyKind(reply) == kind && reply.back() == ';' &&
         allDigits(reply.substr(kFrequencyAt - 1, kFrequencyDigits));
}

bool wellFormedInfoReply(std::string_view reply) {
  return reply.size() == kInfoLength && replyKind(reply) == ReplyKind::info &&
         reply.back() == ';' && allDigits(reply.substr(kFrequencyAt - 1, kFrequencyDigits));
}

bool readableInfoReply(std::string_view reply) {
  if (reply.size() < kInfoLength || replyKind(reply) != ReplyKind::info || reply.back() != ';') {
    return false;
  }
  const char function = reply[kFunctionAt - 1];
  const char split = reply[kSplitAt - 1];
  return allDigits(reply.substr(kFrequencyAt - 1, kFrequencyDigits)) && function >= '0' &&
         function <= '2' && (split == '0' || split == '1');
}

ReplyTail replyTail(std::string_view text) {
  // With a line end ahead of an FA reply the text has 15 characters, and its last 14 are the
  // reply.
  const std::string_view vfoTail = lastOf(text, kVfoLength);
  for (ReplyKind kind : {ReplyKind::vfoA, ReplyKind::vfoB}) {
    if (wellFormedVfoReply(vfoTail, kind)) return {kind, vfoTail};
  }
  // At exactly 38 characters the tail would be the whole text, with nothing stray ahead of it. The
  // frequency digits are not tested for this tail.
  if (text.size() > kInfoLength) {
    const std::string_view infoTail = lastOf(text, kInfoLength);
    if (replyKind(infoTail) == ReplyKind::info && infoTail.back() == ';') {
      return {ReplyKind::info, infoTail};
    }
  }
  return {};
}

std::string_view frequencyField(std::string_view reply) {
  // substr throws when its start lies past the end, as it would for a one-character reply.
  if (reply.size() < kFrequencyAt) return {};
  return reply.substr(kFrequencyAt - 1, kFrequencyDigits);
}

std::optional<std::uint64_t> readFrequency(std::string_view field) {
  // Eleven digits also keep the sum below far from overflowing 64 bits.
  if (field.size() != kFrequencyDigits || !allDigits(field)) return std::nullopt;
  std::uint64_t hz = 0;
  for (char c : field) hz = hz * 10 + static_cast<std::uint64_t>(c - '0');
  return hz;
}

char characterAt(std::string_view reply, std::size_t position, char otherwise) {
  // Position 0 gives `otherwise` too, before the subtraction could wrap.
  return position >= 1 && position <= reply.size() ? reply[position - 1] : otherwise;
}

}  // namespace dorvane::kenwood
