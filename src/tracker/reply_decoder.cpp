// decodeReply and the three reply handlers: the status screen's split state, display line and
// VFO lines.
#include "tracker/reply_decoder.h"

#include <cstdint>

#include "devices/console/console.h"
#include "devices/text/number.h"
#include "kenwood/replies.h"
#include "tracker/queries.h"
#include "tracker/vfo_b_retuner.h"

namespace dorvane {

namespace {

using kenwood::ReplyKind;

// A character position of the IF reply, as the text operations take it.
std::int16_t at(std::size_t position) {
  return static_cast<std::int16_t>(position);
}

// The frequency of a reply from the tens of MHz down, as '14.195.000'.
void writeFrequency(Console& console, const Text& reply) {
  static const Text point = ".";
  console.writeText(midText(reply, 6, 2));
  console.writeText(point);
  console.writeText(midText(reply, 8, 3));
  console.writeText(point);
  console.writeText(midText(reply, 11, 3));
}

void showVfoLine(Console& console, int row, const Text& label, const Text& reply) {
  static const Text unit = " mHz";
  console.moveCursor(row, 26);
  console.writeText(label);
  writeFrequency(console, reply);
  console.writeLine(unit);
}

}  // namespace

void fillSelectionNames(TrackerState& state) {
  state.selectionNames = {};
  state.selectionNames[0] = " VFO-A ";
  state.selectionNames[1] = " VFO-B ";
  state.selectionNames[2] = "MEMORY ";
}

void decodeReply(Tracker& tracker, const Text& reply) {
  ReplyKind kind = kenwood::replyKind(reply.view());
  Text decoded;
  if (kind == ReplyKind::other) {
    // Stray characters ahead of a reply (a line end, a noise byte) hide its kind: the reply is
    // its tail when that is well formed.
    const kenwood::ReplyTail tail = kenwood::replyTail(reply.view());
    kind = tail.kind;
    decoded = Text(tail.reply);
  }
  const Text& shown = decoded.empty() ? reply : decoded;
  if (kind == ReplyKind::info) showInfo(tracker, shown);
  if (kind == ReplyKind::vfoA) showVfoA(tracker, shown);
  if (kind == ReplyKind::vfoB) showVfoB(tracker, shown);
}

void showInfo(Tracker& tracker, const Text& reply) {
  static const Text onDisplay = "on Display> ";
  static const Text unit = " mHz ";
  static const Text splitDigitOn = "1";
  static const Text splitOn = "SPLIT ON ";
  static const Text splitOff = "SPLIT OFF";
  TrackerState& state = tracker.state;
  Console& console = tracker.console;
  state.lastInfo = reply;
  countAnswer(state, kQueryIF);
  showActivity(tracker);
  const auto selection =
      tableIndex(readNumber(midText(state.lastInfo, at(kenwood::kFunctionAt), 1)));
  console.moveCursor(12, 14);
  console.writeText(state.selectionNames.at(static_cast<std::size_t>(selection)));
  console.writeText(onDisplay);
  writeFrequency(console, state.lastInfo);
  console.writeLine(unit);
  console.moveCursor(8, 32);
  console.writeLine(midText(state.lastInfo, at(kenwood::kSplitAt), 1) == splitDigitOn ? splitOn
                                                                                      : splitOff);
}

void showVfoA(Tracker& tracker, const Text& reply) {
  static const Text label = "VFO-A> ";
  TrackerState& state = tracker.state;
  state.lastVfoA = reply;
  countAnswer(state, kQueryFA);
  showActivity(tracker);
  showVfoLine(tracker.console, 14, label, state.lastVfoA);
  if (numberEquals(state.tracking, 1)) retuneVfoB(tracker);
}

void showVfoB(Tracker& tracker, const Text& reply) {
  static const Text label = "VFO-B> ";
  TrackerState& state = tracker.state;
  state.lastVfoB = reply;
  countAnswer(state, kQueryFB);
  showActivity(tracker);
  showVfoLine(tracker.console, 16, label, state.lastVfoB);
}

}  // namespace dorvane
