// SPDX-License-Identifier: GPL-3.0-or-later
// TrackerCore: each event turned into its actions.
#include "tracker/core/tracker_core.h"

#include <algorithm>
#include <utility>

#include "kenwood/commands.h"

namespace dorvane {

namespace {

const Text kRadioSetUp = "AI0;";

// The commands dorvane sends that no radio sends back as they stand: no radio answers "AI0;", and
// the replies to the queries carry their fields. (A set command may read as a reply: the FA reply
// after "FA00007200000;" is the same text.)
bool unanswerable(std::string_view command) {
  return command == kRadioSetUp.view() || command == kenwood::kInfoQuery ||
         command == kenwood::kVfoAQuery || command == kenwood::kVfoBQuery;
}

}  // namespace

TrackerCore::TrackerCore(CoreSetup setup)
    : setup_(std::move(setup)), pace_(setup_.pace, setup_.speed), autoInfo_(setup_.push) {}

void TrackerCore::send(Actions& actions, Text text, std::string_view source) {
  const bool keyed = kenwood::keyedAfter(text.view(), keyed_);
  std::optional<bool> keying;
  if (keyed != keyed_) {
    keying = keyed;
    keyedAt_ = now_;
    keyedSeconds_ = 0;
    keyerGone_ = false;
    actions.redraw.mode = true;
  }
  keyed_ = keyed;
  kenwood::forEachCommand(text.view(), [this](std::string_view command) {
    if (!unanswerable(command)) return;
    const Text sent(command);
    if (std::find(echoable_.begin(), echoable_.end(), sent) == echoable_.end()) {
      echoable_.push_back(sent);
    }
  });
  actions.sends.push_back(Send{std::move(text), std::string(source), keying});
}

bool TrackerCore::anyOutstanding() const {
  return std::any_of(std::begin(kAllQueries), std::end(kAllQueries),
                     [this](Query query) { return book_.outstanding(query) > 0; });
}

void TrackerCore::sendQuery(Actions& actions, Query query) {
  send(actions, queryText(query));
}

Actions TrackerCore::start(Clock::time_point now) {
  now_ = now;
  Actions actions;
  send(actions, autoInfo_.on() ? autoInfo_.start(now) : kRadioSetUp);
  health_.start(now);
  return actions;
}

Actions TrackerCore::trackFromStart(std::optional<double> offset) {
  Actions actions;
  if (!offset) {
    trackOnReplies_ = true;
    return actions;
  }
  tracking_.trackAt(*offset);
  actions.redraw.tracking = actions.redraw.offset = actions.trackingChanged = true;
  return actions;
}

Actions TrackerCore::turnBegins() const {
  Actions actions;
  actions.redraw.activity = true;
  return actions;
}

Actions TrackerCore::guestCommands(std::string_view commands, std::string_view source,
                                   Clock::time_point now) {
  now_ = now;
  Actions actions;
  send(actions, Text(commands), source);
  if (autoInfo_.reporting()) autoInfo_.beatNow(health_.receivedAt());
  if (tracking_.takeGuestVfoB(commands, report_)) {
    actions.trackingChanged = true;
    actions.redraw.offset = true;
  }
  return actions;
}

Actions TrackerCore::queriesDue(Clock::time_point now) {
  now_ = now;
  Actions actions;
  if (autoInfo_.on()) {
    if (autoInfo_.startDone(now) || autoInfo_.retryDue(now)) {
      send(actions, autoInfo_.switchOn(now));
      actions.redraw.push = true;
    }
    if (autoInfo_.phase() != AutoInfo::Phase::polling) {
      const bool owed = anyOutstanding();
      const std::vector<Query> beat = autoInfo_.takeHeartbeat(book_, now);
      for (Query query : beat) sendQuery(actions, query);
      // The radio owed nothing and said nothing, as it should while its knob stands still: the
      // silent second that finds a radio gone counts from the heartbeat.
      if (!owed && !beat.empty()) health_.silenceHandled(now);
      return actions;
    }
  }
  for (Query query : pace_.takeDueQueries(book_, tracking_.on(), now, health_.receivedAt())) {
    sendQuery(actions, query);
  }
  return actions;
}

Actions TrackerCore::wake(Clock::time_point now, bool betweenReplies) {
  now_ = now;
  Actions actions;
  std::optional<Clock::time_point> keyedWake;
  if (keyed_) {
    const Clock::duration limit = setup_.txLimit;
    if (limit > Clock::duration::zero() && now - keyedAt_ >= limit) {
      send(actions, Text(kenwood::kReceiveCommand));
    } else {
      const long long seconds = std::chrono::floor<std::chrono::seconds>(now - keyedAt_).count();
      if (seconds != keyedSeconds_) actions.redraw.mode = true;
      keyedSeconds_ = seconds;
      keyedWake = keyedAt_ + std::chrono::seconds(seconds + 1);
      if (limit > Clock::duration::zero()) keyedWake = std::min(*keyedWake, keyedAt_ + limit);
    }
  }
  // Reports went missing: the paced loop's queries go out from this turn on.
  const bool fellBack = autoInfo_.missingAt(now);
  if (fellBack) {
    actions.redraw.push = true;
    actions.pacedQueriesDue = betweenReplies;
  }
  if (health_.silentSecond(now)) {
    if (autoInfo_.reporting() && anyOutstanding()) autoInfo_.silentWithQueryOut();
    book_.silence();
    for (Query query : kAllQueries) {
      if (!book_.againAfterSilence(query)) continue;
      book_.sent(query, pace_.paced() ? std::optional(now) : std::nullopt);
      sendQuery(actions, query);
    }
    health_.silenceHandled(now);
    actions.partialReplyDropped = !betweenReplies;
  }
  actions.redraw.reason = health_.updateReason(now);
  Clock::time_point wakeBy = health_.silenceEndsAt();
  if (autoInfo_.on()) {
    // What goes out waits for the reply being collected: in the middle of one only the end of
    // the missing-reports watch wakes the loop.
    const std::optional<Clock::time_point> due =
        betweenReplies ? autoInfo_.dueAt(book_) : autoInfo_.watchEndsAt();
    if (due) wakeBy = std::min(wakeBy, *due);
    if (betweenReplies && autoInfo_.sendsDue(book_, now)) actions.pacedQueriesDue = true;
  }
  if (betweenReplies && autoInfo_.phase() != AutoInfo::Phase::asking &&
      autoInfo_.phase() != AutoInfo::Phase::reporting) {
    if (const std::optional<Clock::time_point> due = pace_.dueAt(book_, tracking_.on())) {
      if (now >= *due) actions.pacedQueriesDue = true;
      wakeBy = std::min(wakeBy, *due);
    }
  }
  if (keyedWake) wakeBy = std::min(wakeBy, *keyedWake);
  actions.wakeBy = wakeBy;
  return actions;
}

void TrackerCore::heard(Clock::time_point now) {
  now_ = now;
  health_.heard(now);
  book_.heardRadio();
}

std::size_t TrackerCore::garbageAhead(std::size_t length) {
  // The latest kLongestReply characters are kept, so that a reply at the end of the garbage is
  // read whole; the rest goes in blocks of as many.
  if (length < 2 * kenwood::kLongestReply) return 0;
  const std::size_t dropped = length - kenwood::kLongestReply;
  health_.garbage(dropped);
  return dropped;
}

Actions TrackerCore::key(const Text& key) {
  Actions actions;
  const KeyEffect effect = tracking_.applyKey(keyAction(key), report_);
  if (effect.end) {
    actions.end = true;
    return actions;
  }
  actions.redraw.tracking = effect.trackingSwitched;
  actions.redraw.offset = effect.trackingSwitched || effect.offsetChanged;
  actions.trackingChanged = actions.redraw.offset;
  if (actions.trackingChanged) trackOnReplies_ = false;  // the operator has taken over
  return actions;
}

Actions TrackerCore::replyEnded(const Text& text) {
  Actions actions;
  actions.nextReplyLength = book_.replyEnded(text.view());
  return actions;
}

Actions TrackerCore::takeReply(const Text& text) {
  Actions actions;
  if (std::find(echoable_.begin(), echoable_.end(), text) != echoable_.end()) {
    actions.echoes = true;
    return actions;
  }
  if (autoInfo_.takeStartAnswer(text.view())) {
    actions.turnEnds = true;
    actions.guestsTakeReply = true;
    return actions;
  }
  if (text.length() < 4) {
    if (text.view() == kenwood::kRefusal) {
      health_.refused();
      actions.guestsTakeReply = true;
    }
    return actions;
  }
  actions.turnEnds = true;
  const TrackerReading reading = readTrackerReply(text);
  const kenwood::ReplyKind kind = reading.reply.kind;
  if (kind == kenwood::ReplyKind::info) {
    if (reading.readable && reading.reply.fieldsReadable) {
      health_.infoRead();
    } else {
      health_.unreadableInfo(reading.taken.bytes().size());
    }
  }
  if (!reading.readable) {
    health_.unreadable();
    return actions;  // as if lost: its query goes again by the rules for lost replies
  }
  if (autoInfo_.reporting() && autoInfo_.takeSilenced()) {
    // The radio answers again after a silence: it may have been switched off, and AI1 is not
    // kept over that.
    send(actions, autoInfo_.switchOn(health_.receivedAt()));
  }
  const std::optional<Query> query = answeredQuery(kind);
  if (query) {
    // A reply no query in flight asked for (sent unasked, sent twice) is not taken: nothing is
    // shown, no query starts, and the guests do not count it.
    if (!book_.answersInFlight(*query, text)) {
      if (autoInfo_.on()) takeReport(actions, reading);
      return actions;
    }
    book_.takeAnswer(*query, text);
  }
  health_.decoded(reading.reply.wellFormed, query.has_value());
  actions.guestsTakeReply = true;
  if (!query) return actions;
  actions.redraw.mode = report_.take(reading);
  book_.countAnswer(*query);
  actions.redraw.activity = true;
  switch (kind) {
    case kenwood::ReplyKind::info:
      actions.redraw.info = true;
      break;
    case kenwood::ReplyKind::vfoA:
      actions.redraw.vfoA = true;
      if (autoInfo_.on() && reading.reply.frequency) {
        autoInfo_.answeredVfoA(*reading.reply.frequency, health_.receivedAt());
      }
      if (Text command = tracking_.retuneCommand(report_); !command.empty()) {
        send(actions, std::move(command));
      }
      break;
    case kenwood::ReplyKind::vfoB:
      actions.redraw.vfoB = true;
      break;
    case kenwood::ReplyKind::other:
      break;
  }
  // Tracking from the start without an offset: on with the first pair of well-formed FA and FB
  // replies, after the reply that completes it, as the space bar pressed then.
  if (trackOnReplies_ && !tracking_.on() && (actions.redraw.vfoA || actions.redraw.vfoB) &&
      tracking_.switchTracking(report_)) {
    trackOnReplies_ = false;
    actions.redraw.tracking = actions.redraw.offset = actions.trackingChanged = true;
  }
  return actions;
}

Actions TrackerCore::keyerGone(bool gone) {
  Actions actions;
  gone = gone && keyed_;
  actions.redraw.mode = gone != keyerGone_;
  keyerGone_ = gone;
  return actions;
}

void TrackerCore::takeReport(Actions& actions, const TrackerReading& reading) {
  const kenwood::Reply& reply = reading.reply;
  health_.decoded(reply.wellFormed, true);
  actions.guestsTakeReply = true;
  actions.redraw.mode = report_.take(reading);
  actions.redraw.activity = true;
  bool vfoA = reply.kind == kenwood::ReplyKind::vfoA;
  if (reply.kind == kenwood::ReplyKind::info) {
    actions.redraw.info = true;
    // The older family reports VFO A's changes through IF alone.
    if (autoInfo_.infoAlone() && reply.function == '0' && reply.frequency) {
      const Text vfoAReply(std::string("FA") +
                           std::string(reply.text.substr(kenwood::kFrequencyAt - 1, 11)) + ";");
      report_.take(readTrackerReply(vfoAReply));
      vfoA = true;
    }
  }
  if (reply.kind == kenwood::ReplyKind::vfoB) actions.redraw.vfoB = true;
  if (!vfoA) return;
  actions.redraw.vfoA = true;
  if (reply.frequency) autoInfo_.reported(*reply.frequency);
  if (Text command = tracking_.retuneCommand(report_); !command.empty()) {
    send(actions, std::move(command));
  }
}

Actions TrackerCore::restoreAutoInfo() {
  Actions actions;
  if (autoInfo_.switchedOn()) send(actions, autoInfo_.restoreCommand());
  return actions;
}

std::string TrackerCore::lastWords() const {
  std::string words = keyed_ ? ";RX;" : "";
  if (autoInfo_.switchedOn()) {
    if (words.empty()) words = ";";
    words += autoInfo_.restoreCommand().bytes();
  }
  return words;
}

Actions TrackerCore::unkeyTransmitter() {
  Actions actions;
  if (keyed_) send(actions, Text(kenwood::kReceiveCommand));
  return actions;
}

}  // namespace dorvane
