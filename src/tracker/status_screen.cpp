// SPDX-License-Identifier: GPL-3.0-or-later
// The status screen's places and the texts drawn on them.
#include "tracker/status_screen.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "devices/text/number.h"
#include "kenwood/modes.h"

namespace dorvane {

const Text kErrorMessage = "ERROR - Check COM port, IF-232, and Radio!";

namespace {

const Text kTitle = "Wynbel's Kenwood Dorvane";
const Text kHelpLine = "Alt-X> eXit    Space Bar> B Tracks A    O's show communication activity";

// A character position of a reply, as the text operations take it.
std::int16_t at(std::size_t position) {
  // Text positions are 16-bit, so the cast narrows explicitly; a position above 32767 would not
  // survive it.
  return static_cast<std::int16_t>(position);
}

// The names of what is on the radio's display, by the IF reply's function digit read as a number.
const std::array<Text, 11>& selectionNames() {
  static const std::array<Text, 11> names = {" VFO-A ", " VFO-B ", "MEMORY "};
  return names;
}

const Text& mark(std::uint64_t outstanding) {
  static const Text idle = "o ";
  static const Text waiting = "O ";
  return outstanding == 0 ? idle : waiting;
}

// The frequency of a reply from the tens of MHz down, as '14.195.000': the last eight digits of
// the frequency field, in three pieces.
void addFrequency(std::vector<Text>& pieces, const Text& reply) {
  static const Text point = ".";
  constexpr std::size_t kMegahertz = kenwood::kFrequencyAt + 3;  // tens and units of MHz
  constexpr std::size_t kKilohertz = kMegahertz + 2;
  constexpr std::size_t kHertz = kKilohertz + 3;
  pieces.push_back(midText(reply, at(kMegahertz), 2));
  pieces.push_back(point);
  pieces.push_back(midText(reply, at(kKilohertz), 3));
  pieces.push_back(point);
  pieces.push_back(midText(reply, at(kHertz), 3));
}

// A line that shows a reply's frequency: the pieces ahead of it, the frequency, the unit.
Drawing frequencyLine(int row, int column, std::vector<Text> ahead, const Text& reply,
                      const Text& unit) {
  Drawing drawing{row, column, std::move(ahead)};
  addFrequency(drawing.pieces, reply);
  drawing.pieces.push_back(unit);
  return drawing;
}

Drawing vfoLine(int row, const Text& label, const Text& reply) {
  static const Text unit = " mHz";
  return frequencyLine(row, 26, {label}, reply, unit);
}

Drawing displayLine(const RadioReport& report) {
  static const Text onDisplay = "on Display> ";
  static const Text unit = " mHz ";
  const auto selection = tableIndex(readNumber(report.function()));
  return frequencyLine(12, 14,
                       {selectionNames().at(static_cast<std::size_t>(selection)), onDisplay},
                       report.lastInfo(), unit);
}

Drawing splitState(const RadioReport& report) {
  static const Text splitDigitOn = "1";
  static const Text splitOn = "SPLIT ON ";
  static const Text splitOff = "SPLIT OFF";
  return {8, 32, {report.split() == splitDigitOn ? splitOn : splitOff}};
}

// A mode digit's name, blank for a digit outside the table of modes; any other character as
// itself (the mode letters of some radios), one that does not show as "?".
std::string modeName(char mode) {
  if (const std::optional<kenwood::Mode> known = kenwood::modeOfDigit(mode)) {
    return std::string(known->screenName);
  }
  // No IF reply has given a mode yet (0), or a digit without a name.
  if (mode == 0 || (mode >= '0' && mode <= '9')) return "";
  return std::string(1, mode > ' ' && mode < 127 ? mode : '?');
}

// What follows the mode: while a guest keeps the transmitter keyed, "TX" and the seconds keyed
// ("TX 37 s"), and once the client that keyed it has gone, that and the transmit limit
// ("TX 37 s (client gone; limit 180 s)"); otherwise "TX" while the radio transmits.
std::string transmitMark(const TrackerCore& core) {
  if (!core.transmitterKeyed()) return core.report().transmitting() ? "TX" : "  ";
  std::string mark = "TX " + std::to_string(core.keyedSeconds()) + " s";
  if (core.keyerGone()) {
    const long long limit = core.setup().txLimit.count();
    mark += limit > 0 ? " (client gone; limit " + std::to_string(limit) + " s)"
                      : " (client gone; no limit)";
  }
  return mark;
}

Drawing modeAndTransmit(const TrackerCore& core) {
  constexpr std::size_t kModeWidth = 6;
  // From column 32 to the row's last column but one, so that a shorter row covers a longer one.
  constexpr std::size_t kWidth = 48;
  std::string row = modeName(core.report().mode());
  row.resize(kModeWidth, ' ');
  row += transmitMark(core);
  row.resize(kWidth, ' ');
  return {9, 32, {Text(row)}};
}

Drawing trackingState(const Tracking& tracking) {
  static const Text trackOn = "TRACK ON ";
  static const Text trackOff = "TRACK OFF";
  return {10, 32, {tracking.on() ? trackOn : trackOff}};
}

Drawing offsetRow(const Tracking& tracking) {
  const std::string shown = tracking.on() ? std::string(offsetText(tracking.offset()).view()) : "";
  return {11, 32, {Text(shown + std::string(kOffsetWidth - shown.size(), ' '))}};
}

constexpr std::size_t kRowWidth = 79;  // a row's text ends short of the last column

// A whole row from column 1: the text cut to the row's width, a control character in it shown
// as "?" (written, it would act on the screen), blanks to the row's end so that it covers
// whatever the row showed.
Drawing wholeRow(int row, std::string_view text) {
  std::string cut(text.substr(0, kRowWidth));
  for (char& c : cut) {
    if (static_cast<unsigned char>(c) < ' ' || c == 127) c = '?';
  }
  cut.resize(kRowWidth, ' ');
  return {row, 1, {Text(cut)}};
}

}  // namespace

Drawings titleAndHelp() {
  return {{6, 23, {kTitle}}, {24, 1, {kHelpLine}}};
}

Text offsetText(float trackOffset) {
  // VFO B minus VFO A, to the hertz.
  const double above = -static_cast<double>(trackOffset);
  // trackOffset is A minus B, so the sign is turned: -5000 gives 5000 above and "B = A + 5.000
  // kHz". Less than half a hertz rounds to 0 and reads "B = A".
  const auto hz = static_cast<long long>(std::llround(std::fabs(above)));
  if (hz == 0) return "B = A";
  std::string thousandths = std::to_string(hz % 1000);
  // The remainder has one to three digits, so zero to two are added: 5000 leaves "0", padded to
  // "000", while 1250 leaves "250".
  thousandths.insert(0, 3 - thousandths.size(), '0');
  return Text(std::string(above > 0 ? "B = A + " : "B = A - ") + std::to_string(hz / 1000) + "." +
              thousandths + " kHz");
}

std::array<Text, 2> reasonLines(const Reason& reason, std::string_view device, unsigned speed) {
  const std::string from = std::string(device) + " at " + std::to_string(speed) + " bit/s";
  const std::string probe = " dorvane --probe " + std::string(device);
  const std::string count = std::to_string(reason.count);
  switch (reason.kind) {
    case Reason::refused:
      return {Text(count + " replies in a row refused (?;) on " + from),
              Text("does the radio take IF, FA and FB?" + probe)};
    case Reason::garbage:
      return {Text(count + " characters of garbage from " + from),
              Text("garbage from the radio: is it set to " + std::to_string(speed) + " bit/s?" +
                   probe)};
    case Reason::unreadableInfo:
      return {Text(count + " IF replies in a row unreadable (" + std::to_string(reason.length) +
                   " characters) from " + from),
              Text("is the radio set to " + std::to_string(speed) + " bit/s, the cable sound?" +
                   probe)};
    case Reason::malformed:
      return {Text(count + " malformed replies in a row from " + from),
              Text("is the radio set to " + std::to_string(speed) + " bit/s, the cable sound?" +
                   probe)};
    case Reason::silent:
      return {Text("no reply for " + count + " s from " + from),
              Text("is the radio on, at " + std::to_string(speed) + " bit/s?" + probe)};
    case Reason::none:
      break;
  }
  return {};
}

void drawChanges(Drawings& drawings, const TrackerCore& core, const Redraw& redraw) {
  static const Text labelA = "VFO-A> ";
  static const Text labelB = "VFO-B> ";
  const RadioReport& report = core.report();
  if (redraw.activity) {
    const QueryBook& book = core.book();
    drawings.push_back(
        {3,
         34,
         {joinText(joinText(mark(book.outstanding(kQueryIF)), mark(book.outstanding(kQueryFA))),
                   mark(book.outstanding(kQueryFB)))}});
  }
  if (redraw.info) drawings.push_back(displayLine(report));
  if (redraw.mode) drawings.push_back(modeAndTransmit(core));
  if (redraw.info) drawings.push_back(splitState(report));
  if (redraw.vfoA) drawings.push_back(vfoLine(14, labelA, report.lastVfoA()));
  if (redraw.vfoB) drawings.push_back(vfoLine(16, labelB, report.lastVfoB()));
  if (redraw.tracking) drawings.push_back(trackingState(core.tracking()));
  if (redraw.offset) drawings.push_back(offsetRow(core.tracking()));
  if (redraw.push) {
    // Texts that take turns here have one length: "PUSH" stands in blanks as wide as the other.
    static const Text polling = "POLL  no auto information: polling";
    static const Text pushing = Text("PUSH" + std::string(polling.bytes().size() - 4, ' '));
    const AutoInfo& autoInfo = core.autoInfo();
    if (autoInfo.reporting()) drawings.push_back({3, 41, {pushing}});
    if (autoInfo.fellBack()) drawings.push_back({3, 41, {polling}});
  }
  if (redraw.reason) {
    const std::array<Text, 2> lines =
        reasonLines(core.health().reason(), core.setup().device, core.setup().speed);
    drawings.push_back(wholeRow(18, lines[0].view()));
    drawings.push_back(wholeRow(19, lines[1].view()));
  }
}

void drawGuestLine(Drawings& drawings, std::size_t guest, const Text& line) {
  if (guest >= kGuestRows) return;
  drawings.push_back(wholeRow(21 + static_cast<int>(guest), line.view()));
}

}  // namespace dorvane
