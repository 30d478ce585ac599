// SPDX-License-Identifier: GPL-3.0-or-later
// The pace of the queries: their spacing, FA first while tracking, and the moment the next is due.
#include "tracker/core/pace.h"

#include <algorithm>

namespace dorvane {

namespace {

constexpr Query kVfoAFirst[] = {kQueryFA, kQueryIF, kQueryFB};

}  // namespace

// The least time from one send of the query to the next under the pace: a cycle's time, and a
// fifth of it for FA while tracking.
Pace::Clock::duration Pace::spacing(Query query, bool tracking) const {
  const long long perSecond = static_cast<long long>(hz_) * (query == kQueryFA && tracking ? 5 : 1);
  const std::chrono::nanoseconds time((1'000'000'000LL + perSecond - 1) / perSecond);
  return std::chrono::ceil<Clock::duration>(time);
}

// When the pace lets the query go out again: at once when unpaced or never sent.
Pace::Clock::time_point Pace::askableAt(const QueryBook& book, Query query, bool tracking) const {
  const QueryRecord& record = book.record(query);
  if (!paced() || !record.everSent) return Clock::time_point::min();
  return record.sentAt + spacing(query, tracking);
}

// While tracking under the pace, FA goes first: a due IF or FB query goes out only right behind
// an FA query, in the same turn, so that its reply never stands ahead of FA's on the line and no
// wake-up of its own is spent on it. It waits for the next FA query however long FA's reply
// takes, but not beyond a cycle's time past its own due moment: a lost FA reply does not hold
// the others back, and their answers make FA overdue.
bool Pace::waitsForVfoA(Query query, bool tracking) const {
  return query != kQueryFA && paced() && tracking;
}

// The latest moment a due IF or FB query waits for an FA query to go behind.
Pace::Clock::time_point Pace::latestWaitForVfoA(const QueryBook& book, Query query,
                                                bool tracking) const {
  return askableAt(book, query, tracking) + spacing(kQueryIF, tracking);
}

// How soon a copy of a reply sent twice begins behind it, at the most: two characters' time.
Pace::Clock::duration Pace::copyStart() const {
  constexpr long long kBitsPerCharacter = 11;  // start, 8 data bits, 2 stop bits
  const long long bits = 2 * kBitsPerCharacter;
  return std::chrono::ceil<Clock::duration>(
      std::chrono::nanoseconds(bits * 1'000'000'000LL / std::max(speed_, 1U)));
}

std::vector<Query> Pace::takeDueQueries(QueryBook& book, bool tracking, Clock::time_point now,
                                        Clock::time_point receivedAt) const {
  std::vector<Query> sent;
  const bool vfoAFirst = paced() && tracking;
  bool vfoASent = false;
  for (Query query : vfoAFirst ? kVfoAFirst : kAllQueries) {
    const bool due = book.outstanding(query) == 0;
    if (due) {
      if (now < askableAt(book, query, tracking)) continue;
      if (!vfoASent && waitsForVfoA(query, tracking) &&
          now < latestWaitForVfoA(book, query, tracking)) {
        continue;
      }
    } else if (book.overdue(query)) {
      if (book.staleCount(query)) book.dropStale(query);
    } else {
      continue;
    }
    book.sent(query, paced() ? std::optional(now) : std::nullopt);
    book.markAfterQuiet(query, due && paced() && now - receivedAt > copyStart());
    sent.push_back(query);
    if (query == kQueryFA) vfoASent = true;
  }
  return sent;
}

std::optional<Pace::Clock::time_point> Pace::dueAt(const QueryBook& book, bool tracking) const {
  if (!paced()) return std::nullopt;
  std::optional<Clock::time_point> due;
  for (Query query : kAllQueries) {
    if (book.outstanding(query) != 0) continue;
    // One that waits for FA goes out with it (FA's own moment counts when it is not in flight),
    // or at the latest moment of its wait.
    const Clock::time_point at = waitsForVfoA(query, tracking)
                                     ? latestWaitForVfoA(book, query, tracking)
                                     : askableAt(book, query, tracking);
    if (!due || at < *due) due = at;
  }
  return due;
}

}  // namespace dorvane
