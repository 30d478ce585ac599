// SPDX-License-Identifier: GPL-3.0-or-later
// AutoInfo: the start, the heartbeat, the missing-reports rule, the fall back and the retry.
#include "tracker/core/auto_info.h"

#include <algorithm>
#include <utility>

namespace dorvane {

namespace {

bool digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

AutoInfo::Clock::duration beatOf(Query query) {
  return query == kQueryIF ? AutoInfo::kInfoBeat : AutoInfo::kVfoBeat;
}

}  // namespace

Text AutoInfo::start(Clock::time_point now) {
  askedAt_ = now;
  return "AI;ID;";
}

bool AutoInfo::takeStartAnswer(std::string_view text) {
  if (phase_ != Phase::asking) return false;
  // Kept only while asking, so a later AI text cannot overwrite the setting that restoreCommand
  // puts back: "AI2;" leaves '2' here.
  if (text.size() == 4 && text.substr(0, 2) == "AI" && text[3] == ';' &&
      digits(text.substr(2, 1))) {
    setting_ = text[2];
    return true;
  }
  if (text.size() == 6 && text.substr(0, 2) == "ID" && text[5] == ';' &&
      digits(text.substr(2, 3))) {
    id_ = std::string(text.substr(2, 3));
    return true;
  }
  return false;
}

bool AutoInfo::startDone(Clock::time_point now) const {
  // Both answers end the wait early; with one missing, the start goes on after kAskWait with
  // whatever came.
  return phase_ == Phase::asking && ((setting_ && id_) || now >= askedAt_ + kAskWait);
}

std::optional<AutoInfo::Clock::time_point> AutoInfo::startEndsAt() const {
  if (phase_ != Phase::asking) return std::nullopt;
  return askedAt_ + kAskWait;
}

bool AutoInfo::infoAlone() const {
  return kenwood::autoInformation(id_ ? id_->c_str() : nullptr).infoAlone;
}

Text AutoInfo::switchOn(Clock::time_point now) {
  phase_ = Phase::reporting;
  switchedOn_ = true;
  watch_.reset();
  // The first heartbeat goes out at once (the screen fills without waiting for a change), but for
  // a query still in flight, which waits its period.
  for (Query query : kAllQueries) beatAt_[query] = now - beatOf(query);
  return kenwood::autoInformation(id_ ? id_->c_str() : nullptr).switchOn;
}

bool AutoInfo::retryDue(Clock::time_point now) const {
  return phase_ == Phase::polling && now >= retryAt_;
}

Text AutoInfo::restoreCommand() const {
  // switchedOn_ stays true through a fall back to polling, so the radio's setting is still put
  // back then.
  if (!switchedOn_) return Text();
  return Text(std::string("AI") + setting_.value_or('0') + ";");
}

std::vector<Query> AutoInfo::takeHeartbeat(QueryBook& book, Clock::time_point now) {
  std::vector<Query> due;
  if (phase_ != Phase::reporting) return due;
  for (Query query : kAllQueries) {
    const Clock::duration beat = beatOf(query);
    if (now < beatAt_[query] + beat) continue;
    if (book.outstanding(query) > 0) {
      // FA sent at 0 s and unanswered is passed over at 2 s, then dropped and sent again at 4 s.
      if (now < beatAt_[query] + 2 * beat) continue;
      book.dropStale(query);  // its reply is two periods late: lost
    }
    beatAt_[query] = now;
    book.sent(query, now);
    due.push_back(query);
  }
  return due;
}

void AutoInfo::beatNow(Clock::time_point now) {
  // The minimum only moves a heartbeat earlier: a query already overdue, or one whose late reply
  // is being waited for, keeps its older time.
  for (Query query : kAllQueries) beatAt_[query] = std::min(beatAt_[query], now - beatOf(query));
}

std::optional<AutoInfo::Clock::time_point> AutoInfo::heartbeatAt(const QueryBook& book) const {
  if (phase_ != Phase::reporting) return std::nullopt;
  std::optional<Clock::time_point> at;
  for (Query query : kAllQueries) {
    const Clock::duration beat = beatOf(query);
    // The same one or two periods as in takeHeartbeat; a shorter time here would wake the loop
    // with nothing to send.
    const Clock::time_point due = beatAt_[query] + (book.outstanding(query) > 0 ? 2 * beat : beat);
    at = at ? std::min(*at, due) : due;
  }
  return at;
}

std::optional<AutoInfo::Clock::time_point> AutoInfo::dueAt(const QueryBook& book) const {
  std::optional<Clock::time_point> at = startEndsAt();
  const auto earlier = [&at](Clock::time_point t) { at = at ? std::min(*at, t) : t; };
  if (const auto beat = heartbeatAt(book)) earlier(*beat);
  if (watch_) earlier(watch_->endsAt);
  if (phase_ == Phase::polling) earlier(retryAt_);
  return at;
}

bool AutoInfo::sendsDue(const QueryBook& book, Clock::time_point now) const {
  // The end of the missing-reports watch is left out, though dueAt counts it: it changes the phase
  // and sends nothing itself.
  if (startDone(now) || retryDue(now)) return true;
  const std::optional<Clock::time_point> beat = heartbeatAt(book);
  return beat && now >= *beat;
}

void AutoInfo::reported(std::uint64_t frequency) {
  // With 14000000 known before and 14000100 shown, a report of 14000000 is old news and leaves the
  // watch standing; 14000100 or 14000200 ends it.
  if (watch_ && (frequency == watch_->shown || watch_->knownBefore != frequency)) watch_.reset();
  known_ = frequency;
}

void AutoInfo::answeredVfoA(std::uint64_t frequency, Clock::time_point now) {
  // The known value is updated in every phase, so the first answer after a retry is compared with
  // a fresh one. The very first answer has nothing to differ from and starts no watch. A standing
  // watch is not replaced, so a knob that keeps turning cannot put off its end.
  const std::optional<std::uint64_t> before = std::exchange(known_, frequency);
  if (phase_ != Phase::reporting || watch_ || !before || *before == frequency) return;
  watch_ = Watch{*before, frequency, now + kReportTrail};
}

bool AutoInfo::missingAt(Clock::time_point now) {
  if (phase_ != Phase::reporting || !watch_ || now < watch_->endsAt) return false;
  // Clearing the watch and leaving the reporting phase make this true once per fall back; the
  // heartbeat stops with the phase until switchOn runs again.
  watch_.reset();
  phase_ = Phase::polling;
  retryAt_ = now + kRetry;
  return true;
}

}  // namespace dorvane
