// SPDX-License-Identifier: GPL-3.0-or-later
// QueryBook: what the tracker keeps of its three queries' sends and replies: how many of each
// are in flight, in what order, and the rules that tell a lost reply, a late one and a copy.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "devices/text/text.h"
#include "kenwood/replies.h"

namespace dorvane {

// The three queries, in the order they are sent.
enum Query : std::size_t { kQueryIF = 0, kQueryFA = 1, kQueryFB = 2 };
constexpr std::size_t kQueries = 3;
constexpr Query kAllQueries[] = {kQueryIF, kQueryFA, kQueryFB};

// The kind of reply that answers the query, and the query a reply of the kind answers.
kenwood::ReplyKind kindOf(Query query);
std::optional<Query> answeredQuery(kenwood::ReplyKind kind);
// "IF;", "FA;" or "FB;".
Text queryText(Query query);

// How many of each query the tracker has sent that the radio has not yet answered.
struct QueriesInFlight {
  int info = 0;
  int vfoA = 0;
  int vfoB = 0;
};

// What the book keeps of one query's sends and replies, to tell when its reply is lost.
struct QueryRecord {
  std::uint64_t answered = 0;        // replies of its kind decoded so far
  std::uint64_t sentSinceHeard = 0;  // sends since the radio's latest character
  // At its latest send: how often each query had been answered, and how many of each had been
  // sent since the radio's latest character (those whose replies may still come after it).
  std::array<std::uint64_t, kQueries> answeredAtSend{};
  std::array<std::uint64_t, kQueries> unheardAtSend{};
  // At its latest send: how many of the other two were outstanding (sent before it, so their
  // replies come ahead of its own), and how many replies had been taken.
  std::array<std::uint64_t, kQueries> aheadAtSend{};
  std::uint64_t takenAtSend = 0;
  // Its latest send went out by the pace (none of it outstanding) while the radio had been
  // quiet for longer than a copy of its latest reply takes to begin: a reply sent twice comes
  // right behind the one it copies, so one that repeats the latest reply after it is its answer.
  bool afterQuiet = false;
  std::chrono::steady_clock::time_point sentAt;  // its latest send, under a pace
  bool everSent = false;
};

class QueryBook {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // How many of the query have been sent and may still be answered: 0 when the query is due, 1
  // in the steady run, more while a query that was sent again may still be answered twice.
  std::uint64_t outstanding(Query query) const { return outstanding_[query]; }
  QueriesInFlight inFlight() const;
  const QueryRecord& record(Query query) const { return records_[query]; }

  // The query is handed to the line: counted outstanding with what stood at that moment; `at` is
  // the moment under a pace (kept as its latest send), nothing when unpaced.
  void sent(Query query, std::optional<TimePoint> at);
  // Whether its latest send went out by the pace after a quiet (QueryRecord::afterQuiet).
  void markAfterQuiet(Query query, bool afterQuiet);

  // Each of the other two has been answered twice since the query's latest send, or one of them
  // four times: while two replies are missing, the third alone shows that the line still works.
  bool overdue(Query query) const;
  // Whether what the count still holds of an overdue query is stale. The query has been
  // answered since its latest send, and each of the other two has been answered more often since
  // then than it had been sent while the radio was silent before it (sends whose replies may
  // come late, after the radio's silence): the radio answers in order, so nothing of the query is
  // still to come. Without an answer since, the reply to its latest send may only be late, and
  // the count keeps it.
  bool staleCount(Query query) const;
  // The count of an overdue query starts afresh (staleCount).
  void dropStale(Query query) { outstanding_[query] = 0; }

  // A reply (or a refusal, "?;") has ended: the in-flight order takes it, the queries sent before
  // its own taken for lost, and the length of the reply that comes next is returned: that of the
  // first query still in flight, 0 when none is. A reply's place in the order is told by the kind
  // its first two characters give (kenwood::Reply::headKind): a reply behind stray characters
  // leaves the order as it stands. The radio answers in order, so when a query taken for lost is
  // answered after all, the reply that took it for lost came unasked: the order is put back as it
  // stood, and the query that reply was taken for is counted once more, since its own reply is
  // still to come (else the count would stay one short, and that query two deep, for good). A
  // reply that is not taken (answersInFlight) leaves the order as it is.
  std::size_t replyEnded(std::string_view reply);

  // The radio has sent nothing for a second: what was in flight is taken for lost. Then, query
  // by query in order, againAfterSilence tells whether it goes out again (sent()): it does when
  // outstanding, and its count keeps only its sends since the radio's latest character (the
  // radio spoke after the others and has been silent since).
  void silence();
  bool againAfterSilence(Query query);

  // Whether a reply of the query's kind answers something in flight. It does not when nothing of
  // the query is outstanding (a reply sent unasked), nor when it repeats the latest reply taken,
  // of its kind, after which the query went out again while replies were owed to queries sent
  // before it (a reply sent twice, or more): the radio answers in order, and theirs come first.
  // Such a reply is not taken, and starts no query. A reply after a send the pace let go while the
  // radio was quiet is taken, repeat or not: a copy of a reply comes right behind it.
  bool answersInFlight(Query query, const Text& reply) const;
  // A reply to the query is about to be taken: it becomes the latest taken, which a copy of it
  // sent twice is told by (answersInFlight).
  void takeAnswer(Query query, const Text& reply);
  // A reply to the query has been decoded: one fewer outstanding (never below 0).
  void countAnswer(Query query);

  // A character has come from the radio.
  void heardRadio();

 private:
  std::uint64_t answeredSince(Query query, Query other) const;
  bool orderHoldsTheCounts() const;
  std::size_t nextReplyLength() const;

  std::array<std::uint64_t, kQueries> outstanding_{};
  std::array<QueryRecord, kQueries> records_;
  // The replies to the queries taken so far, the latest of them, and its query.
  std::uint64_t repliesTaken_ = 0;
  Text latestTaken_;
  std::size_t latestTakenQuery_ = kQueries;
  // The queries whose replies are still to come, in the order they were sent: the radio answers
  // in that order, so the first is the reply that comes next.
  std::deque<Query> inFlight_;
  // What the latest reply to come out of that order took off it: the queries ahead of its own,
  // taken for lost, and its own last. Kept until one of them is answered after all, or another
  // such reply comes.
  std::deque<Query> takenForLost_;
};

}  // namespace dorvane
