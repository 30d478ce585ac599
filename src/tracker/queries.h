// SPDX-License-Identifier: GPL-3.0-or-later
// The three queries: when each goes out, and when one whose reply is lost goes out again.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

#include "kenwood/replies.h"
#include "tracker/tracker_state.h"

namespace dorvane {

// Sends, in the order IF, FA, FB, every query that is due (none of it outstanding) and every
// outstanding query whose reply is overdue: each of the other two has been answered twice since
// its latest send, or one of them four times (two replies lost together must not hold each
// other back). Sending again adds one to the count, so a late reply to the earlier send is
// not taken for the reply to the new one; the count starts afresh only once what it holds is
// known to be stale (see staleCount).
// Under a pace (Tracker::pace) a due query waits until a cycle's time has passed since its
// latest send (for FA while tracking, a fifth of it), and while tracking FA goes first: a due IF
// or FB goes out right behind the next FA query, waiting for it at most a cycle's time. An
// overdue one goes out at once, as without the pace.
void sendDueQueries(Tracker& tracker);

// Under a pace, when the first of the due queries that wait for it may go out (a time already
// passed when one may go now); nothing when unpaced or when no query is due.
std::optional<std::chrono::steady_clock::time_point> pacedQueriesDueAt(const Tracker& tracker);

// A reply (or a refusal, "?;") has ended: the in-flight order takes it, the queries sent before
// its own taken for lost, and the length of the reply that comes next is returned: that of the
// first query still in flight, 0 when none is. The radio answers in order, so when a query taken
// for lost is answered after all, the reply that took it for lost came unasked: the order is put
// back as it stood, and the query that reply was taken for is counted once more, since its own
// reply is still to come (else the count would stay one short, and that query two deep, for
// good). A reply that is not taken (answersInFlight) leaves the order as it is.
std::size_t replyEnded(TrackerState& state, std::string_view reply);

// The radio has sent nothing for a second: every outstanding query is sent again. Its sends from
// before the radio's latest character no longer count (the radio spoke after them and has been
// silent since); those made since may still be answered.
void sendAfterSilence(Tracker& tracker);

// Whether a reply of the query's kind answers something in flight. It does not when nothing of
// the query is outstanding (a reply sent unasked), nor when it repeats the latest reply taken, of
// its kind, after which the query went out again while replies were owed to queries sent before
// it (a reply sent twice, or more): the radio answers in order, and theirs come first. Such a
// reply is not taken, and starts no query. A reply after a send the pace let go while the radio
// was quiet is taken, repeat or not: a copy of a reply comes right behind it.
bool answersInFlight(const TrackerState& state, Query query, const Text& reply);

// A reply to the query is about to be taken: it becomes the latest taken, which a copy of it
// sent twice is told by (answersInFlight).
void takeAnswer(TrackerState& state, Query query, const Text& reply);

// The query a reply of the kind answers, if any.
std::optional<Query> answeredQuery(kenwood::ReplyKind kind);

// A character has come from the radio.
void heardRadio(TrackerState& state);

// A reply to the query has been decoded: one fewer outstanding (never below 0).
void countAnswer(TrackerState& state, Query query);

}  // namespace dorvane
