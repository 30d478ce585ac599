// SPDX-License-Identifier: GPL-3.0-or-later
// The status screen: every place the tracker draws on, each drawn from a const view of the core,
// as drawings the poll loop writes to the console. Pure: what is drawn over what stands already
// is left to the console's screen model and renderer, which send only the cells that change.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "devices/text/text.h"
#include "tracker/core/tracker_core.h"

namespace dorvane {

// One drawing: moveCursor to (row, column), writeText each piece but the last, writeLine the last.
struct Drawing {
  int row = 1;
  int column = 1;
  std::vector<Text> pieces;
  friend bool operator==(const Drawing&, const Drawing&) = default;
};
using Drawings = std::vector<Drawing>;

// The title on row 6 from column 23 and the help line on row 24.
Drawings titleAndHelp();

// The places `redraw` names, drawn from the core, in this order: the marks (row 3 from column 34:
// "O" for a query waiting for its answer, "o" for one that is not), for an IF reply the display
// line (row 12), the mode and transmit mark (row 9: the mode by name, blank for a digit outside
// the table of modes, another character as itself, and "TX" while the radio transmits; while a
// guest keeps the transmitter keyed "TX" and the seconds keyed, and whether its client has gone)
// and the split state (row 8), the VFO A and VFO B lines (rows 14 and 16), the tracking state
// (row 10), the offset (row 11: while tracking, else blanks of its width), with push "PUSH"
// beside the marks (row 3 from column 41) while the radio reports and "POLL  no auto
// information: polling" after reports went missing, and the reason (rows 18 and 19, blanked
// where it says nothing).
void drawChanges(Drawings& drawings, const TrackerCore& core, const Redraw& redraw);

// The offset as the operator thinks of it, VFO B above or below VFO A in kHz to the hertz:
// "B = A + 5.000 kHz", "B = A - 1.250 kHz"; "B = A" for none. At most kOffsetWidth characters.
inline constexpr std::size_t kOffsetWidth = 24;
Text offsetText(float trackOffset);

// What the reason rows say, in two rows of at most 79 characters, with the device, the speed and
// what to try; two empty rows for no reason.
std::array<Text, 2> reasonLines(const Reason& reason, std::string_view device, unsigned speed);

// The line a guest asks to show, on row 21 for the first guest and 22 for the second; cut to 79
// characters, a control character shown as "?", blanks to the row's end. Nothing for a third.
inline constexpr std::size_t kGuestRows = 2;
void drawGuestLine(Drawings& drawings, std::size_t guest, const Text& line);

// The error trap's message, written on a cleared screen.
extern const Text kErrorMessage;

}  // namespace dorvane
