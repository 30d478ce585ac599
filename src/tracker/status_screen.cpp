// The status screen's places and the texts drawn on them.
#include "tracker/status_screen.h"

#include <cstdint>

#include "devices/console/console.h"
#include "devices/text/number.h"

namespace dorvane {

namespace {

using kenwood::ReplyKind;

// A character position of the IF reply, as the text operations take it.
std::int16_t at(std::size_t position) {
  return static_cast<std::int16_t>(position);
}

const Text kTitle = "Wynbel's Kenwood Dorvane";
const Text kHelpLine = "Alt-X> eXit    Space Bar> B Tracks A    O's show communication activity";
const Text kErrorMessage = "ERROR - Check COM port, IF-232, and Radio!";

const Text& mark(float pending) {
  static const Text idle = "o ";
  static const Text outstanding = "O ";
  return numberEquals(pending, 0) ? idle : outstanding;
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

void drawVfoLine(Console& console, int row, const Text& label, const Text& reply) {
  static const Text unit = " mHz";
  console.moveCursor(row, 26);
  console.writeText(label);
  writeFrequency(console, reply);
  console.writeLine(unit);
}

void drawInfo(Console& console, const TrackerState& state) {
  static const Text onDisplay = "on Display> ";
  static const Text unit = " mHz ";
  static const Text splitDigitOn = "1";
  static const Text splitOn = "SPLIT ON ";
  static const Text splitOff = "SPLIT OFF";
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

}  // namespace

void fillSelectionNames(TrackerState& state) {
  state.selectionNames = {};
  state.selectionNames[0] = " VFO-A ";
  state.selectionNames[1] = " VFO-B ";
  state.selectionNames[2] = "MEMORY ";
}

void drawTitleAndHelp(Console& console) {
  console.moveCursor(6, 23);
  console.writeLine(kTitle);
  console.moveCursor(24, 1);
  console.writeLine(kHelpLine);
}

void drawActivity(Console& console, const TrackerState& state) {
  console.moveCursor(3, 34);
  console.writeLine(
      joinText(joinText(mark(state.pendingIF), mark(state.pendingFA)), mark(state.pendingFB)));
}

void drawReply(Console& console, const TrackerState& state, ReplyKind kind) {
  static const Text labelA = "VFO-A> ";
  static const Text labelB = "VFO-B> ";
  switch (kind) {
    case ReplyKind::other:
      return;
    case ReplyKind::info:
      drawActivity(console, state);
      drawInfo(console, state);
      return;
    case ReplyKind::vfoA:
      drawActivity(console, state);
      drawVfoLine(console, 14, labelA, state.lastVfoA);
      return;
    case ReplyKind::vfoB:
      drawActivity(console, state);
      drawVfoLine(console, 16, labelB, state.lastVfoB);
      return;
  }
}

void drawTracking(Console& console, const TrackerState& state) {
  static const Text trackOn = "TRACK ON ";
  static const Text trackOff = "TRACK OFF";
  console.moveCursor(10, 32);
  console.writeLine(numberEquals(state.tracking, 1) ? trackOn : trackOff);
}

void drawErrorMessage(Console& console) {
  console.clearScreen();
  console.writeLine(kErrorMessage);
}

}  // namespace dorvane
