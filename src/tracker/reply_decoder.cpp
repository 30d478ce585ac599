// decodeReply and the three reply handlers: the status screen's split state, display line and
// VFO lines.
#include "tracker/reply_decoder.h"

#include "devices/console/console.h"
#include "devices/text/number.h"
#include "tracker/queries.h"
#include "tracker/vfo_b_retuner.h"

namespace dorvane {

namespace {

// The kinds of reply, by their first two characters.
const Text kTypeIF = "IF";
const Text kTypeFA = "FA";
const Text kTypeFB = "FB";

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
  const Text type = midText(reply, 1, 2);
  if (type == kTypeIF) showInfo(tracker, reply);
  if (type == kTypeFA) showVfoA(tracker, reply);
  if (type == kTypeFB) showVfoB(tracker, reply);
  if (type == kTypeIF || type == kTypeFA || type == kTypeFB) return;

  // Stray characters ahead of a reply (a line end, a noise byte) hide its type: the reply is
  // its tail when that is well formed.
  static const Text end = ";";
  const Text vfoTail = rightText(reply, 14);
  if (wellFormedVfoReply(vfoTail, kTypeFA)) {
    showVfoA(tracker, vfoTail);
  } else if (wellFormedVfoReply(vfoTail, kTypeFB)) {
    showVfoB(tracker, vfoTail);
  } else if (textLength(reply) > 38) {
    const Text infoTail = rightText(reply, 38);
    if (midText(infoTail, 1, 2) == kTypeIF && rightText(infoTail, 1) == end) {
      showInfo(tracker, infoTail);
    }
  }
}

bool wellFormedVfoReply(const Text& reply, const Text& type) {
  if (textLength(reply) != 14 || !(midText(reply, 1, 2) == type) || reply.at(14) != ';') {
    return false;
  }
  for (std::size_t position = 3; position <= 13; ++position) {
    if (reply.at(position) < '0' || reply.at(position) > '9') return false;
  }
  return true;
}

std::size_t replyLength(const Text& first) {
  static const Text info = "I";
  static const Text vfo = "F";
  if (first == info) return 38;
  if (first == vfo) return 14;
  return 0;
}

std::size_t nextReplyLength(const Text& reply) {
  static const Text info = "IF";
  static const Text vfoA = "FA";
  static const Text vfoB = "FB";
  const Text type = midText(reply, 1, 2);
  if (type == info || type == vfoA) return 14;
  if (type == vfoB) return 38;
  return 0;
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
  const auto selection = tableIndex(readNumber(midText(state.lastInfo, 31, 1)));
  console.moveCursor(12, 14);
  console.writeText(state.selectionNames.at(static_cast<std::size_t>(selection)));
  console.writeText(onDisplay);
  writeFrequency(console, state.lastInfo);
  console.writeLine(unit);
  console.moveCursor(8, 32);
  console.writeLine(midText(state.lastInfo, 33, 1) == splitDigitOn ? splitOn : splitOff);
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
