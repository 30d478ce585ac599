// Sending the three queries, and sending again those whose replies are lost.
#include "tracker/queries.h"

#include <algorithm>
#include <utility>

#include "devices/text/number.h"

namespace dorvane {

namespace {

constexpr Query kAllQueries[] = {kQueryIF, kQueryFA, kQueryFB};

const Text& queryText(Query query) {
  static const Text texts[] = {"IF;", "FA;", "FB;"};
  return texts[query];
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
  float& pending = pendingOf(state, query);
  pending = pending + 1;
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
  for (Query query : kAllQueries) {
    float& pending = pendingOf(state, query);
    if (numberEquals(pending, 0)) {
      send(tracker, query);
    } else if (overdue(state, query)) {
      if (staleCount(state, query)) pending = 0;
      send(tracker, query);
    }
  }
}

void sendAfterSilence(Tracker& tracker) {
  TrackerState& state = tracker.state;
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
  for (Query other : kAllQueries) {
    if (other == query) continue;
    QueryRecord& record = state.queries[other];
    const std::uint64_t since = answeredSince(state, query, other);
    const std::uint64_t ahead = state.queries[query].aheadAtSend[other];
    if (since <= ahead) {
      record.excessRun = 0;
    } else if (++record.excessRun >= 1) {
      float& pending = pendingOf(state, other);
      pending = pending + static_cast<float>(since - ahead);
      record.excessRun = 0;
      // Its replies still to come are those taken back: none of them is lost, so the time to
      // send it again is counted from now.
      for (Query each : kAllQueries) record.answeredAtSend[each] = state.queries[each].answered;
    }
  }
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

}  // namespace dorvane
