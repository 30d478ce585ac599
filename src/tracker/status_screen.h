// The status screen: every place the tracker draws on, each drawn from TrackerState.
#pragma once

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

// What a decoded reply changes: the marks, then for an IF reply the display line (row 12) and
// the split state (row 8), for an FA or FB reply its VFO line (row 14 or 16). Nothing for
// kenwood::ReplyKind::other. An IF reply whose function character cannot be read as a table index
// fails after the marks are drawn, before its lines.
void drawReply(Console& console, const TrackerState& state, kenwood::ReplyKind kind);

// The tracking state on row 10 from column 32.
void drawTracking(Console& console, const TrackerState& state);

// The error trap's message on a cleared screen.
void drawErrorMessage(Console& console);

}  // namespace dorvane
