// SPDX-License-Identifier: GPL-3.0-or-later
// AutoInfo: following the radio by what it reports by itself (--push). The start that asks for
// the radio's own AI setting and its ID, the command that switches reporting on, the heartbeat
// that keeps asking a little, the rule that tells reports are missing, the fall back to the
// paced loop and the retry, and the setting put back at the end.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devices/text/text.h"
#include "kenwood/radio_id.h"
#include "tracker/core/query_book.h"

namespace dorvane {

class AutoInfo {
 public:
  using Clock = std::chrono::steady_clock;

  // The heartbeat's periods: IF once a second, FA and FB once every two.
  static constexpr Clock::duration kInfoBeat = std::chrono::seconds(1);
  static constexpr Clock::duration kVfoBeat = std::chrono::seconds(2);
  // How long the start waits for the answers to "AI;" and "ID;", how long a report may trail a
  // heartbeat's FA that shows a value no report showed, and how long the paced loop runs after
  // reports went missing before auto-information is tried again.
  static constexpr Clock::duration kAskWait = std::chrono::seconds(1);
  static constexpr Clock::duration kReportTrail = std::chrono::milliseconds(500);
  static constexpr Clock::duration kRetry = std::chrono::seconds(60);

  // off: no --push, nothing here acts. asking: "AI;" and "ID;" sent, their answers awaited.
  // reporting: auto-information switched on, the heartbeat runs. polling: reports went missing,
  // the paced loop runs until the retry.
  enum class Phase { off, asking, reporting, polling };

  explicit AutoInfo(bool push) : phase_(push ? Phase::asking : Phase::off) {}

  bool on() const { return phase_ != Phase::off; }
  Phase phase() const { return phase_; }
  bool reporting() const { return phase_ == Phase::reporting; }
  // Reports went missing at least once: the screen shows "POLL" until they come again.
  bool fellBack() const { return phase_ == Phase::polling; }

  // The line is open at `now`: what goes out in place of "AI0;".
  Text start(Clock::time_point now);
  // A reply while asking: the radio's AI setting ("AI" digit ";") or its ID ("ID" three digits
  // ";") is kept; whether the text was one of them.
  bool takeStartAnswer(std::string_view text);
  // The start's answers are in, or the wait for them is over.
  bool startDone(Clock::time_point now) const;
  // When the start stops waiting (nothing when not asking).
  std::optional<Clock::time_point> startEndsAt() const;

  // The command that switches reporting on ("AI2;" or "AI1;", by the radio's ID); the heartbeat
  // starts at once. Called at the end of the start and at each retry.
  Text switchOn(Clock::time_point now);
  // Whether the retry is due (polling, 60 s after the fall back).
  bool retryDue(Clock::time_point now) const;
  // The radio's setting as it was found ("AI0;" when it did not say), once reporting has been
  // switched on; "" before, or without --push.
  Text restoreCommand() const;
  bool switchedOn() const { return switchedOn_; }
  // The radio's IF reports move VFO B as FA reports do (the older family).
  bool infoAlone() const;

  // While reporting: the heartbeat queries due at `now`, in the order IF, FA, FB: those whose
  // period has passed since their latest heartbeat and of which none is outstanding in the book,
  // and those whose reply is two periods late, taken for lost (their count dropped). Each is
  // counted sent in the book.
  std::vector<Query> takeHeartbeat(QueryBook& book, Clock::time_point now);
  // When the next heartbeat query is due, or the missing-reports watch ends, or the retry is due.
  // A guest's commands went out: the whole heartbeat is due at once, so that what they set shows
  // without waiting for a report that a radio may not send for changes made through its port.
  void beatNow(Clock::time_point now);
  // When the next of them is due (nothing when not reporting).
  std::optional<Clock::time_point> heartbeatAt(const QueryBook& book) const;
  // The earliest of: the end of the start's wait, the next heartbeat, the end of the
  // missing-reports watch, the retry.
  std::optional<Clock::time_point> dueAt(const QueryBook& book) const;
  // When the missing-reports watch runs out, while one stands.
  std::optional<Clock::time_point> watchEndsAt() const {
    return watch_ ? std::optional(watch_->endsAt) : std::nullopt;
  }
  // Whether the loop has something to send at `now`: the start's end, a heartbeat, the retry.
  bool sendsDue(const QueryBook& book, Clock::time_point now) const;

  // A report of VFO A's frequency came (a pushed FA, or the older family's IF with VFO A on the
  // display).
  void reported(std::uint64_t frequency);
  // An FA query's answer at `now` shows `frequency`. While reporting, a value that differs from
  // the latest one known (reported or answered) shows that the knob turned: unless a report
  // within kReportTrail shows it, or any later change, reports are missing.
  void answeredVfoA(std::uint64_t frequency, Clock::time_point now);
  // The watch ran out at `now` with no report: the loop falls back to polling; true once, when
  // it does.
  bool missingAt(Clock::time_point now);
  // The radio went silent with a query outstanding, and later answered again: it may have been
  // switched off, which loses AI1. While reporting, the command goes out again.
  void silentWithQueryOut() { silenced_ = true; }
  bool takeSilenced() { return std::exchange(silenced_, false); }

 private:
  Phase phase_;
  Clock::time_point askedAt_;
  std::optional<char> setting_;  // the radio's own AI digit
  std::optional<std::string> id_;
  bool switchedOn_ = false;
  Clock::time_point retryAt_;
  // The heartbeat: when each query went out by it last.
  std::array<Clock::time_point, kQueries> beatAt_{};
  std::optional<std::uint64_t> known_;  // VFO A's latest frequency, reported or answered
  // The missing-reports watch: the value known before it began, the one the answer showed, and
  // when it runs out.
  struct Watch {
    std::uint64_t knownBefore = 0;
    std::uint64_t shown = 0;
    Clock::time_point endsAt;
  };
  std::optional<Watch> watch_;
  bool silenced_ = false;
};

}  // namespace dorvane
