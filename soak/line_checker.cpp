// SPDX-License-Identifier: GPL-3.0-or-later
// LineChecker: after each reply the queries the loop's rules call for, and after an FA reply
// with tracking on first the set command the retune rule gives (or none when the target is
// outside the field or the reply is malformed); after a second of silence the queries sent
// again. While a key is on its way the FA replies say when tracking went on or off.
#include "line_checker.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "kenwood/replies.h"
#include "support/retune_rule.h"

namespace soak {

using dorvane::testing::retuneCommand;

namespace {

using namespace std::chrono_literals;

// dorvane waits a second; the soak's own clock may see a little less.
constexpr auto kSilence = 900ms;
// The in-flight order keeps no more than this many queries, as dorvane's does.
constexpr std::size_t kInFlightKept = 32;

const char kLetters[] = {'I', 'A', 'B'};

int indexOf(char type) {
  return type == 'I' ? 0 : type == 'A' ? 1 : 2;
}

const char* nameOf(Tracking tracking) {
  switch (tracking) {
    case Tracking::off:
      return "off";
    case Tracking::turningOn:
      return "being switched on";
    case Tracking::on:
      return "on";
    case Tracking::turningOff:
      return "being switched off";
  }
  return "?";
}

std::string queryFor(char type) {
  return std::string(type == 'I' ? "IF" : type == 'A' ? "FA" : "FB") + ";";
}

std::string shown(const std::optional<std::string>& command) {
  return command ? "\"" + *command + "\"" : "no set command";
}

bool isSetCommand(const std::string& command) {
  return dorvane::kenwood::wellFormedVfoReply(command, dorvane::kenwood::ReplyKind::vfoB);
}

}  // namespace

// QueryBook

void QueryBook::sent(int q) {
  Entry& entry = entries_[q];
  for (int other = 0; other < kQueries; ++other) {
    entry.answersAtSend[other] = entries_[other].answers;
    entry.unheardAtSend[other] = entries_[other].sentSinceHeard;
    entry.aheadAtSend[other] = other == q ? 0 : entries_[other].outstanding;
  }
  entry.takenAtSend = taken_;
  inFlight_.push_back(q);
  if (inFlight_.size() > kInFlightKept) inFlight_.pop_front();
  ++entry.sentSinceHeard;
  ++entry.outstanding;
}

bool QueryBook::overdue(int q) const {
  const Entry& entry = entries_[q];
  std::uint64_t fewest = UINT64_MAX, most = 0;
  for (int other = 0; other < kQueries; ++other) {
    if (other == q) continue;
    const std::uint64_t since = entries_[other].answers - entry.answersAtSend[other];
    fewest = std::min(fewest, since);
    most = std::max(most, since);
  }
  return fewest >= 2 || most >= 4;
}

bool QueryBook::stale(int q) const {
  const Entry& entry = entries_[q];
  if (entry.answers == entry.answersAtSend[q]) return false;
  for (int other = 0; other < kQueries; ++other) {
    if (other == q) continue;
    if (entries_[other].answers - entry.answersAtSend[other] <= entry.unheardAtSend[other]) {
      return false;
    }
  }
  return true;
}

std::string QueryBook::dueQueries() {
  std::string queries;
  for (int q = 0; q < kQueries; ++q) {
    if (entries_[q].outstanding != 0) {
      if (!overdue(q)) continue;
      if (stale(q)) entries_[q].outstanding = 0;
    }
    sent(q);
    queries += kLetters[q];
  }
  return queries;
}

std::string QueryBook::silenceQueries() {
  inFlight_.clear();
  takenForLost_.clear();
  std::string queries;
  for (int q = 0; q < kQueries; ++q) {
    Entry& entry = entries_[q];
    if (entry.outstanding == 0) continue;
    entry.outstanding = std::min(entry.outstanding, entry.sentSinceHeard);
    sent(q);
    queries += kLetters[q];
  }
  return queries;
}

std::string QueryBook::describe() const {
  std::string text;
  for (int q = 0; q < kQueries; ++q) {
    const Entry& entry = entries_[q];
    text += std::string(text.empty() ? "" : "; ") + queryFor(kLetters[q]) + " outstanding " +
            std::to_string(entry.outstanding) + ", answered " + std::to_string(entry.answers) +
            ", at its latest send answers";
    for (int other = 0; other < kQueries; ++other) {
      text += " " + std::to_string(entry.answersAtSend[other]) + "/" +
              std::to_string(entry.unheardAtSend[other]);
    }
  }
  return text;
}

void QueryBook::heard() {
  for (Entry& entry : entries_) entry.sentSinceHeard = 0;
}

bool QueryBook::answers(int q, const std::string& text) const {
  const Entry& entry = entries_[q];
  if (entry.outstanding == 0) return false;
  if (latestTakenQuery_ == q && text == latestTaken_ && entry.takenAtSend == taken_) {
    for (int other = 0; other < kQueries; ++other) {
      if (other == q) continue;
      if (entry.aheadAtSend[other] > entries_[other].answers - entry.answersAtSend[other]) {
        return false;
      }
    }
  }
  return true;
}

bool QueryBook::orderHoldsTheCounts() const {
  for (int q = 0; q < kQueries; ++q) {
    const auto inOrder = std::count(inFlight_.begin(), inFlight_.end(), q);
    if (entries_[q].outstanding != static_cast<std::uint64_t>(inOrder)) return false;
  }
  return true;
}

void QueryBook::ended(const std::string& text) {
  if (text == "?;") {
    if (!inFlight_.empty()) inFlight_.pop_front();
    return;
  }
  // Its kind as it begins: a reply behind noise leaves the order as it stands.
  int q = -1;
  for (int each = 0; each < kQueries; ++each) {
    if (text.compare(0, 2, queryFor(kLetters[each]), 0, 2) == 0) q = each;
  }
  if (q < 0 || !answers(q, text)) return;
  auto answered = std::find(inFlight_.begin(), inFlight_.end(), q);
  if (answered == inFlight_.end() &&
      std::find(takenForLost_.begin(), takenForLost_.end(), q) != takenForLost_.end()) {
    inFlight_.insert(inFlight_.begin(), takenForLost_.begin(), takenForLost_.end());
    ++entries_[takenForLost_.back()].outstanding;
    takenForLost_.clear();
    answered = std::find(inFlight_.begin(), inFlight_.end(), q);
  }
  if (answered == inFlight_.end()) return;
  if (answered != inFlight_.begin() && orderHoldsTheCounts()) {
    takenForLost_.assign(inFlight_.begin(), std::next(answered));
  }
  inFlight_.erase(inFlight_.begin(), std::next(answered));
}

bool QueryBook::arrived(int q, const std::string& text) {
  if (!answers(q, text)) return false;
  Entry& entry = entries_[q];
  ++taken_;
  latestTaken_ = text;
  latestTakenQuery_ = q;
  if (entry.outstanding > 0) --entry.outstanding;
  ++entry.answers;
  return true;
}

// LineChecker

void LineChecker::fail(const std::string& command, const std::string& why) const {
  std::string where = "after " + std::to_string(accounted_) + " replies accounted for";
  if (owed_.active && owed_.reply) {
    where += "; at reply " + std::to_string(owed_.number);
    if (owed_.setOpen || owed_.vfoAHz != 0) {
      where += " (VFO A " + std::to_string(owed_.vfoAHz) + " Hz" +
               (owed_.wellFormed ? "" : ", malformed") + ")";
    }
  } else if (owed_.active) {
    where += "; in a round of silence";
  }
  where += "; " + book_.describe();
  throw std::runtime_error("dorvane sent \"" + command + "\": " + why + "; " + where +
                           "; tracking " + nameOf(tracking_) + ", offset held " +
                           std::to_string(static_cast<double>(offset_)) +
                           "; the commands before it: " + recent_);
}

void LineChecker::replied(char type, std::uint64_t vfoAHz, bool wellFormed, std::string text,
                          bool asked) {
  // Only the answers count among the replies: the soak counts what it was asked.
  events_.push_back(
      Event{type, vfoAHz, wellFormed, asked ? ++replies_ : 0, std::move(text), asked});
}

void LineChecker::heardNothing() {
  events_.push_back(Event{0, 0, false, 0, "", false});
}

void LineChecker::expectTrackingOn(float offset) {
  if (tracking_ != Tracking::off) throw std::logic_error("tracking is not off");
  tracking_ = Tracking::turningOn;
  nextOffset_ = offset;
}

void LineChecker::expectTrackingOff() {
  if (tracking_ != Tracking::on) throw std::logic_error("tracking is not on");
  tracking_ = Tracking::turningOff;
}

bool LineChecker::allAccounted() const {
  if (!started_ || !events_.empty()) return false;
  if (!owed_.active) return true;
  if (!owed_.queries.empty()) return false;
  // An FA reply whose set command is not settled: nothing more comes only if none is owed.
  if (tracking_ == Tracking::off) return true;
  if (tracking_ != Tracking::on) return false;
  return !(owed_.wellFormed && retuneCommand(owed_.vfoAHz, offset_));
}

void LineChecker::finish() {
  if (owed_.reply && owed_.number != 0) ++accounted_;
  owed_ = Owed{};
}

void LineChecker::settleNoSetCommand(const std::string& command) {
  const auto current =
      owed_.wellFormed ? retuneCommand(owed_.vfoAHz, offset_) : std::optional<std::string>();
  switch (tracking_) {
    case Tracking::on:
      if (current) fail(command, "expected " + shown(current) + " before it");
      ++noCommand_;
      break;
    case Tracking::turningOff:
      if (current) tracking_ = Tracking::off;  // the rule gives one: the key took effect
      break;
    case Tracking::off:
    case Tracking::turningOn:
      break;
  }
  owed_.setOpen = false;
}

LineChecker::Taken LineChecker::setCommand(const std::string& command) {
  // Only a well-formed FA reply retunes; then what the rule gives with the offset held now,
  // and with the one a key that is on its way will capture.
  const auto current =
      owed_.wellFormed ? retuneCommand(owed_.vfoAHz, offset_) : std::optional<std::string>();
  const auto next =
      owed_.wellFormed ? retuneCommand(owed_.vfoAHz, nextOffset_) : std::optional<std::string>();
  switch (tracking_) {
    case Tracking::off:
      fail(command, "no set command while tracking is off");
    case Tracking::turningOn:
      if (command != next) fail(command, "the first set command should be " + shown(next));
      tracking_ = Tracking::on;
      offset_ = nextOffset_;
      break;
    case Tracking::on:
    case Tracking::turningOff:
      if (command != current) fail(command, "expected " + shown(current));
      break;
  }
  owed_.setOpen = false;
  ++setCommands_;
  Taken taken;
  taken.setVfoB =
      dorvane::kenwood::readFrequency(dorvane::kenwood::frequencyField(command)).value();
  if (owed_.queries.empty()) finish();
  return taken;
}

LineChecker::Taken LineChecker::take(const std::string& command) {
  characters_ += command.size();
  ++commands_;
  recent_ += command;
  if (recent_.size() > 120) recent_.erase(0, recent_.size() - 120);

  if (!started_) {
    if (command != "AI0;") fail(command, "expected \"AI0;\" at start-up");
    started_ = true;
    owed_.active = true;
    owed_.reply = false;
    owed_.queries = book_.dueQueries();
    return Taken{};
  }
  for (;;) {
    if (!owed_.active) {
      if (events_.empty()) {
        // Nothing decoded calls for a command: only a second of silence lets dorvane send.
        if (Clock::now() - lastWrite_ < kSilence) {
          fail(command, "no reply outstanding calls for anything more");
        }
        owed_.active = true;
        owed_.reply = false;
        owed_.queries = book_.silenceQueries();
        if (owed_.queries.empty()) fail(command, "nothing is outstanding to send again");
        ++silenceRounds_;
        sentAgain_ += owed_.queries.size();
      } else {
        const Event event = events_.front();
        events_.pop_front();
        book_.heard();
        book_.ended(event.type == 0 ? "?;" : event.text);
        if (event.type == 0) continue;
        owed_.active = true;
        owed_.reply = true;
        owed_.number = event.number;
        if (!book_.arrived(indexOf(event.type), event.text)) {
          // Not taken: nothing is owed for it, but the loop still looks at what is due.
          ++notTaken_;
          owed_.setOpen = false;
          owed_.queries = book_.dueQueries();
          sentAgain_ += owed_.queries.size();
          if (owed_.queries.empty()) finish();
          continue;
        }
        owed_.active = true;
        owed_.reply = true;
        owed_.setOpen = event.type == 'A';
        owed_.vfoAHz = event.vfoAHz;
        owed_.wellFormed = event.wellFormed;
        owed_.number = event.number;
        owed_.queries = book_.dueQueries();
        // Queries beyond the one that replaces the reply are sent again.
        const auto replaced = static_cast<std::uint64_t>(
            std::count(owed_.queries.begin(), owed_.queries.end(), event.type));
        sentAgain_ += owed_.queries.size() - std::min<std::uint64_t>(replaced, 1);
        if (owed_.setOpen && owed_.queries.empty() && tracking_ == Tracking::on &&
            !(owed_.wellFormed && retuneCommand(owed_.vfoAHz, offset_))) {
          // An FA reply that owes nothing at all (an extra one taken while another FA query is
          // outstanding): the next command belongs to a later reply.
          ++noCommand_;
          finish();
          continue;
        }
      }
    }
    if (owed_.setOpen) {
      if (isSetCommand(command)) return setCommand(command);
      settleNoSetCommand(command);
    }
    if (owed_.queries.empty()) {
      finish();
      continue;
    }
    const char want = owed_.queries.front();
    if (command != queryFor(want)) fail(command, "expected \"" + queryFor(want) + "\"");
    // Asked for by the rules, and no more than one beyond: at most one of the radio's answers to
    // earlier queries of its kind is still on its way (an extra reply taken for one lets the
    // next go early, once).
    if (std::count_if(events_.begin(), events_.end(),
                      [&](const Event& e) { return e.asked && e.type == want; }) > 1) {
      fail(command, "two answers to queries of its kind are still on their way");
    }
    owed_.queries.erase(0, 1);
    if (owed_.queries.empty()) finish();
    Taken taken;
    taken.query = want;
    return taken;
  }
}

}  // namespace soak
