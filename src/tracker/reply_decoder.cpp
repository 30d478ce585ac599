// SPDX-License-Identifier: GPL-3.0-or-later
// decodeReply: the kind of each reply, stored and counted in TrackerState.
#include "tracker/reply_decoder.h"

#include "devices/text/number.h"
#include "devices/text/run_error.h"
#include "tracker/queries.h"

namespace dorvane {

using kenwood::ReplyKind;

namespace {

// A well-formed reply ends a run of unusable ones; any other adds to the run of malformed ones.
void countWellFormed(TrackerState& state, ReplyKind kind, const Text& reply) {
  const bool wellFormed = kind == ReplyKind::info ? kenwood::wellFormedInfoReply(reply.view())
                                                  : kenwood::wellFormedVfoReply(reply.view(), kind);
  if (wellFormed) {
    state.malformedInARow = 0;
    state.refusedInARow = 0;
  } else {
    ++state.malformedInARow;
  }
}

// Whether the IF reply's function character, which the status screen reads as a number to pick
// the name of what is on the display, can be read so.
bool functionReadable(const Text& info) {
  try {
    tableIndex(readNumber(midText(info, kenwood::kFunctionAt, 1)));
    return true;
  } catch (const RunError&) {
    return false;
  }
}

// What a reply is decoded as: its kind and the text taken for it; readable false for an IF reply
// whose function character cannot be read as a number.
struct Reading {
  ReplyKind kind;
  Text taken;
  bool readable = true;
};

Reading readReply(const Text& reply) {
  ReplyKind kind = kenwood::replyKind(reply.view());
  Text decoded;
  const std::size_t length = kind == ReplyKind::info ? kenwood::kInfoLength : kenwood::kVfoLength;
  if (kind == ReplyKind::other || reply.view().size() > length) {
    // Stray characters ahead of a reply (a line end, a noise byte, the start of a reply cut
    // short) hide its kind or make it too long: the reply is its tail when that is well formed,
    // and for a reply longer than its kind, of that kind.
    const kenwood::ReplyTail tail = kenwood::replyTail(reply.view());
    if (kind == ReplyKind::other || tail.kind == kind) {
      kind = tail.kind;
      decoded = Text(tail.reply);
    }
  }
  Reading reading{kind, decoded.empty() ? reply : decoded};
  reading.readable = kind != ReplyKind::info || functionReadable(reading.taken);
  return reading;
}

}  // namespace

std::optional<ReplyKind> replyKindOf(const Text& reply) {
  const Reading reading = readReply(reply);
  if (!reading.readable) return std::nullopt;
  return reading.kind;
}

std::optional<ReplyKind> decodeReply(TrackerState& state, const Text& reply) {
  const Reading reading = readReply(reply);
  const ReplyKind kind = reading.kind;
  const Text& taken = reading.taken;
  if (!reading.readable) {
    ++state.malformedInARow;
    return std::nullopt;  // as if lost: its query goes again by the rules for lost replies
  }
  countWellFormed(state, kind, taken);
  switch (kind) {
    case ReplyKind::other:
      break;
    case ReplyKind::info:
      state.lastInfo = taken;
      countAnswer(state, kQueryIF);
      if (taken.length() >= kenwood::kModeAt) {
        state.transmitting = kenwood::characterAt(taken.view(), kenwood::kTransmitAt, '0') == '1';
        state.mode = kenwood::characterAt(taken.view(), kenwood::kModeAt, '0');
      }
      break;
    case ReplyKind::vfoA:
      state.lastVfoA = taken;
      countAnswer(state, kQueryFA);
      break;
    case ReplyKind::vfoB:
      state.lastVfoB = taken;
      countAnswer(state, kQueryFB);
      break;
  }
  return kind;
}

}  // namespace dorvane
