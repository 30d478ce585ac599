// SPDX-License-Identifier: GPL-3.0-or-later
// Sending the three queries, and sending again those whose replies are lost.
#include "tracker/queries.h"

#include <algorithm>
#include <utility>

#include "devices/serial/serial_line.h"
#include "devices/text/number.h"
#include "kenwood/reply.h"

namespace dorvane {

namespace {

constexpr Query kAllQueries[] = {kQueryIF, kQueryFA, kQueryFB};
constexpr Query kVfoAFirst[] = {kQueryFA, kQueryIF, kQueryFB};

// The in-flight order keeps no more than this many queries: more are never in flight unless
// replies go missing, and then the oldest are the lost ones.
constexpr std::size_t kInFlightKept = 32;

using Clock = std::chrono::steady_clock;

bool paced(const Tracker& tracker) {
  return tracker.pace > 0;
}

bool trackingOn(const TrackerState& state) {
  return numberEquals(state.tracking, 1);
}

// The least time from one send of the query to the next under the pace: a cycle's time, and a
// fifth of it for FA while tracking.
Clock::duration spacing(const Tracker& tracker, Query query) {
  const long long perSecond = static_cast<long long>(tracker.pace) *
                              (query == kQueryFA && trackingOn(tracker.state) ? 5 : 1);
  const std::chrono::nanoseconds time((1'000'000'000LL + perSecond - 1) / perSecond);
  return std::chrono::ceil<Clock::duration>(time);
}

// When the pace lets the query go out again: at once when unpaced or never sent.
Clock::time_point askableAt(const Tracker& tracker, Query query) {
  const QueryRecord& record = tracker.state.queries[query];
  if (!paced(tracker) || !record.everSent) return Clock::time_point::min();
  return record.sentAt + spacing(tracker, query);
}

// While tracking under the pace, FA goes first: a due IF or FB query goes out only right behind
// an FA query, in the same turn, so that its reply never stands ahead of FA's on the line and no
// wake-up of its own is spent on it. It waits for the next FA query however long FA's reply
// takes, but not beyond a cycle's time past its own due moment: a lost FA reply does not hold
// the others back, and their answers make FA overdue.
bool waitsForVfoA(const Tracker& tracker, Query query) {
  return query != kQueryFA && paced(tracker) && trackingOn(tracker.state);
}

// The latest moment a due IF or FB query waits for an FA query to go behind.
Clock::time_point latestWaitForVfoA(const Tracker& tracker, Query query) {
  return askableAt(tracker, query) + spacing(tracker, kQueryIF);
}

// How soon a copy of a reply sent twice begins behind it, at the most: two characters' time.
Clock::duration copyStart(const Tracker& tracker) {
  constexpr long long kBitsPerCharacter = 11;  // start, 8 data bits, 2 stop bits
  const long long bits = 2 * kBitsPerCharacter;
  return std::chrono::ceil<Clock::duration>(
      std::chrono::nanoseconds(bits * 1'000'000'000LL / std::max(tracker.speed, 1U)));
}

kenwood::ReplyKind kindOf(Query query) {
  static constexpr kenwood::ReplyKind kinds[] = {kenwood::ReplyKind::info, kenwood::ReplyKind::vfoA,
                                                 kenwood::ReplyKind::vfoB};
  return kinds[query];
}

Text queryText(Query query) {
  return Text(kenwood::queryFor(kindOf(query)));
}

// Answers of another query since the query's latest send.
std::uint64_t answeredSince(const TrackerState& state, Query query, Query other) {
  return state.queries[other].answered - state.queries[query].answeredAtSend[other];
}

// Each of the other two has been answered twice since the query's latest send, or one of them
// four times: while two replies are missing, the third alone shows that the line still works.
bool overdue(const TrackerState& state, Query query) {
  int twice = 0;
  for (Query other : kAllQueries) {
    if (other == query) continue;
    const std::uint64_t since = answeredSince(state, query, other);
    if (since >= 4) return true;
    if (since >= 2) ++twice;
  }
  return twice == 2;
}

// Whether what the count still holds of an overdue query is stale. The query has been
// answered since its latest send, and each of the other two has been answered more often since
// then than it had been sent while the radio was silent before it (sends whose replies may come
// late, after the radio's silence): the radio answers in order, so nothing of the query is still
// to come. Without an answer since, the reply to its latest send may only be late, and the count
// keeps it.
bool staleCount(const TrackerState& state, Query query) {
  if (answeredSince(state, query, query) == 0) return false;
  for (Query other : kAllQueries) {
    if (other == query) continue;
    if (answeredSince(state, query, other) <= state.queries[query].unheardAtSend[other]) {
      return false;
    }
  }
  return true;
}

// Sends the query, then counts it outstanding with what stood at the moment it went out.
void send(Tracker& tracker, Query query) {
  TrackerState& state = tracker.state;
  sendToLine(tracker, queryText(query));
  QueryRecord& record = state.queries[query];
  for (Query other : kAllQueries) {
    record.answeredAtSend[other] = state.queries[other].answered;
    record.unheardAtSend[other] = state.queries[other].sentSinceHeard;
    const float ahead = other == query ? 0.0F : pendingOf(std::as_const(state), other);
    record.aheadAtSend[other] = static_cast<std::uint64_t>(ahead);
  }
  record.takenAtSend = state.repliesTaken;
  ++record.sentSinceHeard;
  if (paced(tracker)) record.sentAt = tracker.line.now();
  record.everSent = true;
  state.inFlight.push_back(query);
  if (state.inFlight.size() > kInFlightKept) state.inFlight.pop_front();
  float& pending = pendingOf(state, query);
  pending = pending + 1;
}

// The length of the reply that comes next: that of the first query in flight, 0 when none is.
std::size_t nextReplyLength(const TrackerState& state) {
  if (state.inFlight.empty()) return 0;
  return kenwood::replyLength(kindOf(state.inFlight.front()));
}

// Whether the in-flight order holds every query the counts hold, and no more: then a reply of
// an outstanding query can only be the one the order places.
bool orderHoldsTheCounts(const TrackerState& state) {
  for (Query query : kAllQueries) {
    const auto inOrder = std::count(state.inFlight.begin(), state.inFlight.end(), query);
    if (!numberEquals(pendingOf(state, query), static_cast<float>(inOrder))) return false;
  }
  return true;
}

}  // namespace

float& pendingOf(TrackerState& state, Query query) {
  switch (query) {
    case kQueryIF:
      return state.pendingIF;
    case kQueryFA:
      return state.pendingFA;
    case kQueryFB:
      break;
  }
  return state.pendingFB;
}

float pendingOf(const TrackerState& state, Query query) {
  return pendingOf(const_cast<TrackerState&>(state), query);
}

void sendDueQueries(Tracker& tracker) {
  TrackerState& state = tracker.state;
  const Clock::time_point now = paced(tracker) ? tracker.line.now() : Clock::time_point();
  const bool vfoAFirst = paced(tracker) && trackingOn(state);
  bool vfoASent = false;
  for (Query query : vfoAFirst ? kVfoAFirst : kAllQueries) {
    float& pending = pendingOf(state, query);
    const bool due = numberEquals(pending, 0);
    if (due) {
      if (now < askableAt(tracker, query)) continue;
      if (!vfoASent && waitsForVfoA(tracker, query) && now < latestWaitForVfoA(tracker, query)) {
        continue;
      }
    } else if (overdue(state, query)) {
      if (staleCount(state, query)) pending = 0;
    } else {
      continue;
    }
    send(tracker, query);
    state.queries[query].afterQuiet =
        due && paced(tracker) && now - state.receivedAt > copyStart(tracker);
    if (query == kQueryFA) vfoASent = true;
  }
}

std::optional<std::chrono::steady_clock::time_point> pacedQueriesDueAt(const Tracker& tracker) {
  if (!paced(tracker)) return std::nullopt;
  std::optional<Clock::time_point> due;
  for (Query query : kAllQueries) {
    if (!numberEquals(pendingOf(tracker.state, query), 0)) continue;
    // One that waits for FA goes out with it (FA's own moment counts when it is not in flight),
    // or at the latest moment of its wait.
    const Clock::time_point at = waitsForVfoA(tracker, query) ? latestWaitForVfoA(tracker, query)
                                                              : askableAt(tracker, query);
    if (!due || at < *due) due = at;
  }
  return due;
}

std::size_t replyEnded(TrackerState& state, std::string_view reply) {
  std::deque<Query>& inFlight = state.inFlight;
  if (const std::optional<Query> query = answeredQuery(kenwood::replyKind(reply))) {
    // A reply that is not taken (sent twice, or unasked) leaves the order as it stands.
    if (!answersInFlight(state, *query, Text(reply))) return nextReplyLength(state);
    auto answered = std::find(inFlight.begin(), inFlight.end(), *query);
    std::deque<Query>& takenForLost = state.takenForLost;
    if (answered == inFlight.end() &&
        std::find(takenForLost.begin(), takenForLost.end(), *query) != takenForLost.end()) {
      // A query that the latest reply out of order took off it is answered after all: that
      // reply came unasked, and the query it was taken for is still owed its own.
      inFlight.insert(inFlight.begin(), takenForLost.begin(), takenForLost.end());
      float& owed = pendingOf(state, takenForLost.back());
      owed = owed + 1;
      takenForLost.clear();
      answered = std::find(inFlight.begin(), inFlight.end(), *query);
    }
    if (answered != inFlight.end()) {
      // The queries in flight ahead of it were lost on the way, or it came unasked ahead of
      // them: which of the two shows when one of theirs still comes. That holds only while the
      // order holds every query counted: a query refused, or sent again after a silent second,
      // may still be answered from outside it.
      if (answered != inFlight.begin() && orderHoldsTheCounts(state)) {
        takenForLost.assign(inFlight.begin(), answered + 1);
      }
      inFlight.erase(inFlight.begin(), answered + 1);
    }
  } else if (reply == kenwood::kRefusal && !inFlight.empty()) {
    inFlight.pop_front();  // the radio refused the oldest query in flight
  }
  return nextReplyLength(state);
}

void sendAfterSilence(Tracker& tracker) {
  TrackerState& state = tracker.state;
  // What was in flight before the silence is taken for lost; what goes out now comes next.
  state.inFlight.clear();
  state.takenForLost.clear();
  for (Query query : kAllQueries) {
    float& pending = pendingOf(state, query);
    if (numberEquals(pending, 0)) continue;
    pending = std::min(pending, static_cast<float>(state.queries[query].sentSinceHeard));
    send(tracker, query);
  }
}

bool answersInFlight(const TrackerState& state, Query query, const Text& reply) {
  if (numberEquals(pendingOf(state, query), 0)) return false;
  const QueryRecord& record = state.queries[query];
  if (record.afterQuiet) return true;
  if (state.latestTakenQuery != query || !(reply == state.latestTaken) ||
      record.takenAtSend != state.repliesTaken) {
    return true;
  }
  for (Query other : kAllQueries) {
    if (other != query && record.aheadAtSend[other] > answeredSince(state, query, other)) {
      return false;  // a reply still owed ahead of the query's latest send: this one repeats
    }
  }
  return true;
}

void takeAnswer(TrackerState& state, Query query, const Text& reply) {
  ++state.repliesTaken;
  state.latestTaken = reply;
  state.latestTakenQuery = query;
}

void heardRadio(TrackerState& state) {
  for (QueryRecord& record : state.queries) record.sentSinceHeard = 0;
}

void countAnswer(TrackerState& state, Query query) {
  float& pending = pendingOf(state, query);
  if (pending > 0) pending = pending - 1;
  ++state.queries[query].answered;
}

std::optional<Query> answeredQuery(kenwood::ReplyKind kind) {
  switch (kind) {
    case kenwood::ReplyKind::info:
      return kQueryIF;
    case kenwood::ReplyKind::vfoA:
      return kQueryFA;
    case kenwood::ReplyKind::vfoB:
      return kQueryFB;
    case kenwood::ReplyKind::other:
      break;
  }
  return std::nullopt;
}

}  // namespace dorvane
