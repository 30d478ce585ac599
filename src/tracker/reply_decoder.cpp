// SPDX-License-Identifier: GPL-3.0-or-later
// decodeReply: the kind of each reply, stored and counted in TrackerState.
#include "tracker/reply_decoder.h"

#include "devices/text/number.h"
#include "devices/text/run_error.h"
#include "kenwood/reply.h"
#include "tracker/queries.h"

namespace dorvane {

using kenwood::ReplyKind;

namespace {

// A well-formed reply ends a run of unusable ones; any other adds to the run of malformed ones.
void countWellFormed(TrackerState& state, bool wellFormed) {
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

// What a reply is decoded as: its reading, and readable false for an IF reply whose function
// character cannot be read as a number.
struct Reading {
  kenwood::Reply reply;
  Text taken;
  bool readable = true;
};

Reading readReply(const Text& text) {
  Reading reading{kenwood::readReply(text.view()), Text()};
  reading.taken = Text(reading.reply.text);
  reading.readable = reading.reply.kind != ReplyKind::info || functionReadable(reading.taken);
  return reading;
}

}  // namespace

std::optional<ReplyKind> replyKindOf(const Text& reply) {
  const Reading reading = readReply(reply);
  if (!reading.readable) return std::nullopt;
  return reading.reply.kind;
}

std::optional<ReplyKind> decodeReply(TrackerState& state, const Text& reply) {
  const Reading reading = readReply(reply);
  const ReplyKind kind = reading.reply.kind;
  const Text& taken = reading.taken;
  if (!reading.readable) {
    ++state.malformedInARow;
    return std::nullopt;  // as if lost: its query goes again by the rules for lost replies
  }
  countWellFormed(state, reading.reply.wellFormed);
  switch (kind) {
    case ReplyKind::other:
      break;
    case ReplyKind::info:
      state.lastInfo = taken;
      countAnswer(state, kQueryIF);
      if (reading.reply.mode) {
        state.transmitting = reading.reply.transmit == '1';
        state.mode = *reading.reply.mode;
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
