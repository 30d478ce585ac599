// SPDX-License-Identifier: GPL-3.0-or-later
// The status screen's places and the texts drawn on them.
#include "tracker/status_screen.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "devices/console/console.h"
#include "devices/text/number.h"
#include "kenwood/modes.h"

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

void drawInfo(Console& console, TrackerState& state) {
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
  drawModeAndTransmit(console, state);
  console.moveCursor(8, 32);
  console.writeLine(midText(state.lastInfo, at(kenwood::kSplitAt), 1) == splitDigitOn ? splitOn
                                                                                      : splitOff);
}

constexpr std::size_t kRowWidth = 79;  // a row's text ends short of the last column

// The text cut to a row's width, a control character in it shown as "?" (written, it would act
// on the screen), with blanks added up to `blankTo` characters so that it covers the text it
// replaces.
Text rowText(std::string_view text, std::size_t blankTo) {
  std::string row(text.substr(0, kRowWidth));
  for (char& c : row) {
    if (static_cast<unsigned char>(c) < ' ' || c == 127) c = '?';
  }
  if (row.size() < blankTo) row.append(blankTo - row.size(), ' ');
  return Text(row);
}

// Draws `line` over what a row shows (`shown`) when they differ, and keeps it as shown.
void drawRow(Console& console, int row, Text& shown, const Text& line) {
  const Text cut = rowText(line.view(), 0);
  if (cut == shown) return;
  console.moveCursor(row, 1);
  console.writeLine(rowText(cut.view(), shown.length()));
  shown = cut;
}

// A mode digit's name; a character without one as itself, one that does not show as "?".
std::string modeName(char mode) {
  if (const std::optional<kenwood::Mode> known = kenwood::modeOfDigit(mode)) {
    return std::string(known->screenName);
  }
  return std::string(1, mode > ' ' && mode < 127 ? mode : '?');
}

}  // namespace

Text offsetText(float trackOffset) {
  // VFO B minus VFO A, to the hertz.
  const double above = -static_cast<double>(trackOffset);
  const auto hz = static_cast<long long>(std::llround(std::fabs(above)));
  if (hz == 0) return "B = A";
  std::string thousandths = std::to_string(hz % 1000);
  thousandths.insert(0, 3 - thousandths.size(), '0');
  return Text(std::string(above > 0 ? "B = A + " : "B = A - ") + std::to_string(hz / 1000) + "." +
              thousandths + " kHz");
}

void drawOffset(Console& console, TrackerState& state) {
  const bool on = numberEquals(state.tracking, 1);
  if (on == state.offsetOnScreen && (!on || state.trackOffset == state.offsetShown)) return;
  console.moveCursor(11, 32);
  const std::string shown = on ? std::string(offsetText(state.trackOffset).view()) : "";
  console.writeLine(Text(shown + std::string(kOffsetWidth - shown.size(), ' ')));
  state.offsetOnScreen = on;
  state.offsetShown = state.trackOffset;
}

void drawModeAndTransmit(Console& console, TrackerState& state) {
  if (state.mode == state.modeShown && state.transmitting == state.transmitShown) return;
  std::string row = modeName(state.mode);
  row.resize(6, ' ');
  row += state.transmitting ? "TX" : "  ";
  console.moveCursor(9, 32);
  console.writeLine(Text(row));
  state.modeShown = state.mode;
  state.transmitShown = state.transmitting;
}

std::array<Text, 2> reasonLines(const TrackerState& state, int silentSeconds, bool heardLately,
                                std::string_view device, unsigned speed) {
  const std::string from = std::string(device) + " at " + std::to_string(speed) + " bit/s";
  const std::string probe = " dorvane --probe " + std::string(device);
  if (heardLately && state.refusedInARow > kFewInARow) {
    return {Text(std::to_string(state.refusedInARow) + " replies in a row refused (?;) on " + from),
            Text("does the radio take IF, FA and FB?" + probe)};
  }
  if (heardLately && state.malformedInARow > kFewInARow) {
    return {
        Text(std::to_string(state.malformedInARow) + " malformed replies in a row from " + from),
        Text("is the radio set to " + std::to_string(speed) + " bit/s, the cable sound?" + probe)};
  }
  if (silentSeconds >= 3) {
    return {Text("no reply for " + std::to_string(silentSeconds) + " s from " + from),
            Text("is the radio on, at " + std::to_string(speed) + " bit/s?" + probe)};
  }
  return {};
}

void drawReason(Console& console, TrackerState& state, const std::array<Text, 2>& lines) {
  drawRow(console, 18, state.reasonShown[0], lines[0]);
  drawRow(console, 19, state.reasonShown[1], lines[1]);
}

void drawGuestLine(Console& console, TrackerState& state, std::size_t guest, const Text& line) {
  if (guest >= kGuestRows) return;
  if (state.guestLinesShown.size() <= guest) state.guestLinesShown.resize(guest + 1);
  drawRow(console, 21 + static_cast<int>(guest), state.guestLinesShown[guest], line);
}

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

void drawReply(Console& console, TrackerState& state, ReplyKind kind) {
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
