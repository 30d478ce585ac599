// SPDX-License-Identifier: GPL-3.0-or-later
// Pace: how often the queries may go out, and which of them are due at a moment.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "tracker/core/query_book.h"

namespace dorvane {

class Pace {
 public:
  using Clock = std::chrono::steady_clock;

  // At most `cyclesPerSecond` cycles of IF, FA and FB a second (0: unpaced), on a line of
  // `speed` bit/s.
  Pace(unsigned cyclesPerSecond, unsigned speed) : hz_(cyclesPerSecond), speed_(speed) {}

  bool paced() const { return hz_ > 0; }
  unsigned cyclesPerSecond() const { return hz_; }

  // The queries that go out now, in order; each is counted sent in the book (at `now` under the
  // pace). Every query that is due (none of it outstanding) and every outstanding query whose
  // reply is overdue (QueryBook::overdue), in the order IF, FA, FB. Sending again adds one to the
  // count, so a late reply to the earlier send is not taken for the reply to the new one; the
  // count starts afresh only once what it holds is stale (QueryBook::staleCount).
  // Under the pace a due query waits until a cycle's time has passed since its latest send (for
  // FA while tracking, a fifth of it), and while tracking FA goes first: a due IF or FB goes out
  // right behind the next FA query, waiting for it at most a cycle's time. An overdue one goes
  // out at once, as without the pace. `receivedAt` is when the radio's latest character came.
  std::vector<Query> takeDueQueries(QueryBook& book, bool tracking, Clock::time_point now,
                                    Clock::time_point receivedAt) const;

  // Under the pace, when the first of the due queries that wait for it may go out (a time already
  // passed when one may go now); nothing when unpaced or when no query is due.
  std::optional<Clock::time_point> dueAt(const QueryBook& book, bool tracking) const;

 private:
  Clock::duration spacing(Query query, bool tracking) const;
  Clock::time_point askableAt(const QueryBook& book, Query query, bool tracking) const;
  bool waitsForVfoA(Query query, bool tracking) const;
  Clock::time_point latestWaitForVfoA(const QueryBook& book, Query query, bool tracking) const;
  Clock::duration copyStart() const;

  unsigned hz_;
  unsigned speed_;
};

}  // namespace dorvane
