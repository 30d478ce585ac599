// SPDX-License-Identifier: GPL-3.0-or-later
// CoreRun: a TrackerCore fed as the poll loop feeds it, on a clock that moves only when a test
// moves it, with the radio's answers (if a test gives a radio) coming as soon as the loop would
// wait. No thread, no sleep: what went out is read off the actions.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tracker/core/tracker_core.h"

namespace dorvane::testing {

class CoreRun {
 public:
  using Clock = std::chrono::steady_clock;
  // What the radio answers to texts sent since it last answered; "" for nothing.
  using Radio = std::function<std::string(const std::string& sent)>;

  explicit CoreRun(CoreSetup setup = {4800, "/dev/ttyS0", 0}, Radio radio = {})
      : core(std::move(setup)), radio_(std::move(radio)) {}

  // The line opened: "AI0;" and the first turn's queries; the radio answers.
  void start() {
    carry(core.start(now));
    turn();
    settle();
  }
  // Tracking from the start, right after start() as the loop asks for it.
  void trackFromStart(std::optional<double> offset) { carry(core.trackFromStart(offset)); }
  // Characters from the radio, one at a time as the loop takes them in.
  void fromRadio(std::string_view text) {
    for (char c : text) character(c);
    settle();
  }
  // A key taken while the loop waits.
  void key(const std::string& key) {
    wake();
    carry(core.key(Text(key)));
    settle();
  }
  // A guest's commands between turns (the loop sends them ahead of the turn's queries); the
  // in-flight counts the guest is told.
  QueriesInFlight guestCommands(const std::string& commands, const std::string& source = "") {
    carry(core.guestCommands(commands, source, now));
    const QueriesInFlight inFlight = core.book().inFlight();
    settle();
    return inFlight;
  }
  // What the guests say of the client that keyed the transmitter (LineGuest::keyerGone), as the
  // loop tells the core before each wake.
  void keyerGone(bool gone) {
    carry(core.keyerGone(gone));
    settle();
  }
  // The time moves on by `time` in steps of `step` (all at once by default), as a clock that
  // jumps: the loop wakes at the end of each step, at the moment a deadline it waited for has
  // passed.
  void pass(Clock::duration time, std::optional<Clock::duration> step = std::nullopt) {
    const Clock::duration by = step.value_or(time);
    for (Clock::duration passed{}; passed < time; passed += by) {
      now += by;
      wake();
      settle();
    }
  }

  // What went out since the last look, and every command so far.
  std::string sent() {
    std::string text = std::move(fresh_);
    fresh_.clear();
    return text;
  }
  const std::string& wire() const { return wire_; }
  // The actions of the latest event but the loop's wakes, and every screen place redrawn since
  // the last look.
  const Actions& last() const { return last_; }
  Redraw redrawn() {
    const Redraw redraw = redrawn_;
    redrawn_ = {};
    return redraw;
  }
  // Called with the actions of each event as it is carried out, the core as it stands after it.
  std::function<void(const Actions&)> onActions;

  // The replies the guests were given to take.
  const std::vector<std::string>& guestReplies() const { return guestReplies_; }

  TrackerCore core;
  Clock::time_point now{};

 private:
  // `event` false for a wake, whose actions last() does not keep.
  void carry(const Actions& actions, bool event = true) {
    for (const Send& send : actions.sends) {
      wire_ += send.text.bytes();
      fresh_ += send.text.bytes();
      toRadio_ += send.text.bytes();
    }
    const Redraw& r = actions.redraw;
    redrawn_.activity |= r.activity;
    redrawn_.info |= r.info;
    redrawn_.mode |= r.mode;
    redrawn_.vfoA |= r.vfoA;
    redrawn_.vfoB |= r.vfoB;
    redrawn_.tracking |= r.tracking;
    redrawn_.offset |= r.offset;
    redrawn_.reason |= r.reason;
    redrawn_.push |= r.push;
    if (event) last_ = actions;
    if (onActions) onActions(actions);
  }
  void turn() {
    carry(core.turnBegins());
    carry(core.queriesDue(now));
  }
  void wake() {
    for (;;) {
      const Actions woke = core.wake(now, partial_.empty());
      carry(woke, false);
      wakeBy_ = woke.wakeBy;
      if (!woke.pacedQueriesDue && !woke.partialReplyDropped) return;
      partial_.clear();
      turn();
    }
  }
  void character(char c) {
    wake();
    core.heard(now);
    partial_ += c;
    if (const std::size_t garbage = core.garbageAhead(partial_.size())) partial_.erase(0, garbage);
    if (c != ';') return;
    const Text reply(partial_);
    partial_.clear();
    core.replyEnded(reply);
    const Actions taken = core.takeReply(reply);
    carry(taken);
    if (taken.guestsTakeReply) guestReplies_.push_back(reply.bytes());
    if (taken.turnEnds) turn();
  }
  // The radio answers what went out, and its answers bring more, until it has nothing to say.
  void settle() {
    if (radio_) {
      do {
        const std::string answer = radio_(std::exchange(toRadio_, {}));
        for (char c : answer) character(c);
      } while (!toRadio_.empty());
    }
    toRadio_.clear();
    wake();
  }

  Radio radio_;
  std::string wire_;
  std::string fresh_;
  std::string toRadio_;
  std::string partial_;
  std::optional<Clock::time_point> wakeBy_;
  Actions last_;
  Redraw redrawn_;
  std::vector<std::string> guestReplies_;
};

}  // namespace dorvane::testing
