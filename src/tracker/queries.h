// The three queries: when each goes out, and when one whose reply is lost goes out again.
#pragma once

#include "tracker/tracker_state.h"

namespace dorvane {

// Sends, in the order IF, FA, FB, every query that is due (none of it outstanding) and every
// outstanding query whose reply is overdue: each of the other two has been answered twice since
// its latest send, or one of them four times (two replies lost together must not hold each
// other back). Sending again adds one to the count, so a late reply to the earlier send is
// not taken for the reply to the new one; the count starts afresh only once what it holds is
// known to be stale (see staleCount).
void sendDueQueries(Tracker& tracker);

// The radio has sent nothing for a second: every outstanding query is sent again. Its sends from
// before the radio's latest character no longer count (the radio spoke after them and has been
// silent since); those made since may still be answered.
void sendAfterSilence(Tracker& tracker);

// A character has come from the radio.
void heardRadio(TrackerState& state);

// A reply to the query has been decoded: one fewer outstanding (never below 0).
void countAnswer(TrackerState& state, Query query);

}  // namespace dorvane
