// decodeReply: the kind of each reply, stored and counted in TrackerState.
#include "tracker/reply_decoder.h"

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

}  // namespace

ReplyKind decodeReply(TrackerState& state, const Text& reply) {
  ReplyKind kind = kenwood::replyKind(reply.view());
  Text decoded;
  if (kind == ReplyKind::other) {
    // Stray characters ahead of a reply (a line end, a noise byte) hide its kind: the reply is
    // its tail when that is well formed.
    const kenwood::ReplyTail tail = kenwood::replyTail(reply.view());
    kind = tail.kind;
    decoded = Text(tail.reply);
  }
  const Text& taken = decoded.empty() ? reply : decoded;
  countWellFormed(state, kind, taken);
  switch (kind) {
    case ReplyKind::other:
      break;
    case ReplyKind::info:
      state.lastInfo = taken;
      countAnswer(state, kQueryIF);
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
