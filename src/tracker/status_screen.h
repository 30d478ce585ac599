// SPDX-License-Identifier: GPL-3.0-or-later
// The status screen: every place the tracker draws on, each drawn from TrackerState.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "kenwood/replies.h"
#include "tracker/tracker_state.h"

namespace dorvane {

class Console;

// Fills the fixed table of names for what is on the radio's display.
void fillSelectionNames(TrackerState& state);

// The title on row 6 from column 23 and the help line on row 24.
void drawTitleAndHelp(Console& console);

// The three activity marks on row 3 from column 34: "O" for a query waiting for its answer,
// "o" for one that is not.
void drawActivity(Console& console, const TrackerState& state);

// What a decoded reply changes: the marks, then for an IF reply the display line (row 12), the
// mode and transmit mark (drawModeAndTransmit) and the split state (row 8), for an FA or FB
// reply its VFO line (row 14 or 16). Nothing for kenwood::ReplyKind::other. An IF reply whose
// function character cannot be read as a table index fails after the marks are drawn, before
// its lines.
void drawReply(Console& console, TrackerState& state, kenwood::ReplyKind kind);

// The tracking state on row 10 from column 32.
void drawTracking(Console& console, const TrackerState& state);

// The offset as the operator thinks of it, VFO B above or below VFO A in kHz to the hertz:
// "B = A + 5.000 kHz", "B = A - 1.250 kHz"; "B = A" for none. At most kOffsetWidth characters.
inline constexpr std::size_t kOffsetWidth = 24;
Text offsetText(float trackOffset);

// Row 11 from column 32, below the tracking state: the offset while tracking is on, blanks of
// the same width while it is off; drawn when that differs from what the row shows.
void drawOffset(Console& console, TrackerState& state);

// Row 9 from column 32, below the split state: the mode by name (a character without one as
// itself) and "TX" while the radio transmits, when they differ from what the row shows.
void drawModeAndTransmit(Console& console, TrackerState& state);

// How many malformed or refused replies in a row the reason line lets pass unsaid.
inline constexpr int kFewInARow = 3;

// What the reason line says, in two rows of at most 79 characters, with the device, the speed
// and what to try: while characters still come (`heardLately`), that more than kFewInARow
// replies in a row were refused, else malformed; otherwise that the radio has sent no reply for
// `silentSeconds`, from 3 on. Two empty rows when none of that holds.
std::array<Text, 2> reasonLines(const TrackerState& state, int silentSeconds, bool heardLately,
                                std::string_view device, unsigned speed);

// Rows 18 and 19 from column 1: the reason, when it differs from what the rows show; what a
// row showed before is overwritten with blanks where the new text is shorter.
void drawReason(Console& console, TrackerState& state, const std::array<Text, 2>& lines);

// The line a guest asks to show, on row 21 for the first guest and 22 for the second, when it
// differs from what the row shows; cut to 79 characters, a control character shown as "?", the
// old text blanked as for the reason.
inline constexpr std::size_t kGuestRows = 2;
void drawGuestLine(Console& console, TrackerState& state, std::size_t guest, const Text& line);

// The error trap's message on a cleared screen.
void drawErrorMessage(Console& console);

}  // namespace dorvane
