// SPDX-License-Identifier: GPL-3.0-or-later
// The query book: the in-flight order and counts, and the rules for lost, late and copied replies.
#include "tracker/core/query_book.h"

#include <algorithm>

#include "kenwood/reply.h"

namespace dorvane {

namespace {

// The in-flight order keeps no more than this many queries: more are never in flight unless
// replies go missing, and then the oldest are the lost ones.
constexpr std::size_t kInFlightKept = 32;

}  // namespace

kenwood::ReplyKind kindOf(Query query) {
  static constexpr kenwood::ReplyKind kinds[] = {kenwood::ReplyKind::info, kenwood::ReplyKind::vfoA,
                                                 kenwood::ReplyKind::vfoB};
  return kinds[query];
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

Text queryText(Query query) {
  return Text(kenwood::queryFor(kindOf(query)));
}

QueriesInFlight QueryBook::inFlight() const {
  return {static_cast<int>(outstanding_[kQueryIF]), static_cast<int>(outstanding_[kQueryFA]),
          static_cast<int>(outstanding_[kQueryFB])};
}

void QueryBook::sent(Query query, std::optional<TimePoint> at) {
  QueryRecord& record = records_[query];
  for (Query other : kAllQueries) {
    record.answeredAtSend[other] = records_[other].answered;
    record.unheardAtSend[other] = records_[other].sentSinceHeard;
    record.aheadAtSend[other] = other == query ? 0 : outstanding_[other];
  }
  record.takenAtSend = repliesTaken_;
  ++record.sentSinceHeard;
  if (at) record.sentAt = *at;
  record.everSent = true;
  inFlight_.push_back(query);
  if (inFlight_.size() > kInFlightKept) inFlight_.pop_front();
  ++outstanding_[query];
}

void QueryBook::markAfterQuiet(Query query, bool afterQuiet) {
  records_[query].afterQuiet = afterQuiet;
}

std::uint64_t QueryBook::answeredSince(Query query, Query other) const {
  return records_[other].answered - records_[query].answeredAtSend[other];
}

bool QueryBook::overdue(Query query) const {
  int twice = 0;
  for (Query other : kAllQueries) {
    if (other == query) continue;
    const std::uint64_t since = answeredSince(query, other);
    if (since >= 4) return true;
    if (since >= 2) ++twice;
  }
  return twice == 2;
}

bool QueryBook::staleCount(Query query) const {
  if (answeredSince(query, query) == 0) return false;
  for (Query other : kAllQueries) {
    if (other == query) continue;
    if (answeredSince(query, other) <= records_[query].unheardAtSend[other]) return false;
  }
  return true;
}

std::size_t QueryBook::nextReplyLength() const {
  if (inFlight_.empty()) return 0;
  return kenwood::replyLength(kindOf(inFlight_.front()));
}

// Whether the in-flight order holds every query the counts hold, and no more: then a reply of
// an outstanding query can only be the one the order places.
bool QueryBook::orderHoldsTheCounts() const {
  for (Query query : kAllQueries) {
    const auto inOrder = std::count(inFlight_.begin(), inFlight_.end(), query);
    if (outstanding_[query] != static_cast<std::uint64_t>(inOrder)) return false;
  }
  return true;
}

std::size_t QueryBook::replyEnded(std::string_view reply) {
  if (const std::optional<Query> query = answeredQuery(kenwood::readReply(reply).headKind)) {
    // A reply that is not taken (sent twice, or unasked) leaves the order as it stands.
    if (!answersInFlight(*query, Text(reply))) return nextReplyLength();
    auto answered = std::find(inFlight_.begin(), inFlight_.end(), *query);
    if (answered == inFlight_.end() &&
        std::find(takenForLost_.begin(), takenForLost_.end(), *query) != takenForLost_.end()) {
      // A query that the latest reply out of order took off it is answered after all: that
      // reply came unasked, and the query it was taken for is still owed its own.
      inFlight_.insert(inFlight_.begin(), takenForLost_.begin(), takenForLost_.end());
      ++outstanding_[takenForLost_.back()];
      takenForLost_.clear();
      answered = std::find(inFlight_.begin(), inFlight_.end(), *query);
    }
    if (answered != inFlight_.end()) {
      // The queries in flight ahead of it were lost on the way, or it came unasked ahead of
      // them: which of the two shows when one of theirs still comes. That holds only while the
      // order holds every query counted: a query refused, or sent again after a silent second,
      // may still be answered from outside it.
      if (answered != inFlight_.begin() && orderHoldsTheCounts()) {
        takenForLost_.assign(inFlight_.begin(), answered + 1);
      }
      inFlight_.erase(inFlight_.begin(), answered + 1);
    }
  } else if (reply == kenwood::kRefusal && !inFlight_.empty()) {
    inFlight_.pop_front();  // the radio refused the oldest query in flight
  }
  return nextReplyLength();
}

void QueryBook::silence() {
  // What was in flight before the silence is taken for lost; what goes out now comes next.
  inFlight_.clear();
  takenForLost_.clear();
}

bool QueryBook::againAfterSilence(Query query) {
  std::uint64_t& count = outstanding_[query];
  if (count == 0) return false;
  count = std::min(count, records_[query].sentSinceHeard);
  return true;
}

bool QueryBook::answersInFlight(Query query, const Text& reply) const {
  if (outstanding_[query] == 0) return false;
  const QueryRecord& record = records_[query];
  if (record.afterQuiet) return true;
  if (latestTakenQuery_ != query || !(reply == latestTaken_) ||
      record.takenAtSend != repliesTaken_) {
    return true;
  }
  for (Query other : kAllQueries) {
    if (other != query && record.aheadAtSend[other] > answeredSince(query, other)) {
      return false;  // a reply still owed ahead of the query's latest send: this one repeats
    }
  }
  return true;
}

void QueryBook::takeAnswer(Query query, const Text& reply) {
  ++repliesTaken_;
  latestTaken_ = reply;
  latestTakenQuery_ = query;
}

void QueryBook::countAnswer(Query query) {
  if (outstanding_[query] > 0) --outstanding_[query];
  ++records_[query].answered;
}

void QueryBook::heardRadio() {
  for (QueryRecord& record : records_) record.sentSinceHeard = 0;
}

}  // namespace dorvane
