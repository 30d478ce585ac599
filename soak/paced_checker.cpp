// SPDX-License-Identifier: GPL-3.0-or-later
// PacedChecker: the forms, the VFO B commands against the FA replies written, the answers on
// their way and the rates of a paced run.
#include "paced_checker.h"

#include <algorithm>
#include <stdexcept>

#include "kenwood/replies.h"
#include "support/retune_rule.h"

namespace soak {

using dorvane::testing::retuneCommand;

namespace {

using namespace std::chrono_literals;

// dorvane waits a second; the soak's own clock may see a little less.
constexpr auto kSilence = 900ms;
// Batches of commands read after an answer was written before dorvane has surely read it: the
// first may hold what a pace timer sent before dorvane decoded it.
constexpr std::uint64_t kReadAfter = 3;
// ... and the time it has surely taken: dorvane reads within microseconds of a write.
constexpr auto kReadWithin = 50ms;
// FA replies kept for the VFO B commands still to come, at most.
constexpr std::size_t kFaRepliesKept = 256;
// FA replies read in a row that owed a VFO B command and got none: the key that switches tracking
// off has acted.
constexpr std::uint64_t kMissedForOff = 5;
// Queries of a kind sent with none of them answered since, outside a silence, before one more
// is too many: the radio loses an answer now and then, and the query sent again for it too.
constexpr std::uint64_t kUnansweredLimit = 3;
// Slack on the run's wall clock for the timers' rounding, besides a second's worth of queries.
constexpr double kRateSlack = 1.02;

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

}  // namespace

void PacedChecker::fail(const std::string& command, const std::string& why) const {
  throw std::runtime_error("dorvane sent \"" + command + "\": " + why + "; after " +
                           std::to_string(accounted_) + " replies read; tracking " +
                           nameOf(tracking_) + ", offset held " +
                           std::to_string(static_cast<double>(offset_)) + "; " + rates() +
                           "; the commands before it: " + recent_);
}

void PacedChecker::replied(char type, std::uint64_t vfoAHz, bool wellFormed, std::string,
                           bool asked) {
  const auto now = Clock::now();
  const int t = indexOf(type);
  const std::uint64_t number = ++repliesWritten_;
  ++written_[t];
  onTheirWay_.push_back(Answer{type, asked, batches_, now, number});
  if (!asked) ++extraWritten_[t];
  // The radio answers in order: every query of the kind sent before is answered or lost.
  if (asked) {
    unanswered_[t] = 0;
    answeredLast_[t] = true;
  }
  if (type != 'A') return;
  faReplies_.push_back(FaReply{vfoAHz, wellFormed, batches_, now, number});
}

std::optional<std::string> PacedChecker::owed(const FaReply& reply, float offset) {
  return reply.wellFormed ? retuneCommand(reply.vfoAHz, offset) : std::nullopt;
}

void PacedChecker::readDone() {
  ++batches_;
  const auto now = Clock::now();
  auto read = [&](std::uint64_t batch, Clock::time_point at) {
    return batch + kReadAfter <= batches_ && now - at >= kReadWithin;
  };
  while (!onTheirWay_.empty() && read(onTheirWay_.front().batch, onTheirWay_.front().at)) {
    if (onTheirWay_.front().asked) ++accounted_;
    onTheirWay_.pop_front();
  }
  // An FA reply read with no VFO B command for it yet is looked at once; while tracking is being
  // switched off, enough of them in a row that owe one say the key has acted.
  for (FaReply& reply : faReplies_) {
    if (reply.judged || !read(reply.batch, reply.at)) continue;
    reply.judged = true;
    if (tracking_ == Tracking::on) ++noCommand_;
    if (tracking_ == Tracking::turningOff && owed(reply, offset_) &&
        ++missedWhileOff_ >= kMissedForOff) {
      timeTracking(now);
      tracking_ = Tracking::off;
    }
  }
  while (faReplies_.size() > kFaRepliesKept) faReplies_.pop_front();
}

void PacedChecker::expectTrackingOn(float offset) {
  if (tracking_ != Tracking::off) throw std::logic_error("tracking is not off");
  tracking_ = Tracking::turningOn;
  nextOffset_ = offset;
  trackingSince_ = Clock::now();
}

void PacedChecker::expectTrackingOff() {
  if (tracking_ != Tracking::on) throw std::logic_error("tracking is not on");
  tracking_ = Tracking::turningOff;
  missedWhileOff_ = 0;
}

void PacedChecker::timeTracking(Clock::time_point now) {
  trackingTime_ += now - trackingSince_;
  trackingSince_ = now;
}

PacedChecker::Taken PacedChecker::setCommand(const std::string& command) {
  if (tracking_ == Tracking::off) fail(command, "no VFO B command while tracking is off");
  // The earliest FA reply not yet passed whose retune it is: a VFO B command retunes one reply,
  // and those before it are done with.
  const bool turningOn = tracking_ == Tracking::turningOn;
  const float offset = turningOn ? nextOffset_ : offset_;
  const auto retuned =
      std::find_if(faReplies_.begin(), faReplies_.end(),
                   [&](const FaReply& reply) { return owed(reply, offset) == command; });
  if (retuned == faReplies_.end()) {
    std::string written;
    for (const FaReply& reply : faReplies_) {
      written += " " + std::to_string(reply.vfoAHz);
    }
    fail(command, "it retunes none of the FA replies written since the last VFO B command (VFO A" +
                      written + ")");
  }
  // dorvane has read everything written up to that reply (not what was written behind it).
  const std::uint64_t number = retuned->number;
  faReplies_.erase(faReplies_.begin(), std::next(retuned));
  while (!onTheirWay_.empty() && onTheirWay_.front().number <= number) {
    if (onTheirWay_.front().asked) ++accounted_;
    onTheirWay_.pop_front();
  }
  if (turningOn) {
    tracking_ = Tracking::on;
    offset_ = nextOffset_;
  }
  if (tracking_ == Tracking::turningOff) missedWhileOff_ = 0;
  ++setCommands_;
  Taken taken;
  taken.setVfoB =
      dorvane::kenwood::readFrequency(dorvane::kenwood::frequencyField(command)).value();
  return taken;
}

void PacedChecker::noteSend(int q) {
  std::array<std::uint64_t, 3> unread{};
  std::uint64_t extraUnread = 0;
  for (const Answer& answer : onTheirWay_) {
    const int t = indexOf(answer.type);
    ++unread[t];
    if (t == q && !answer.asked) ++extraUnread;
  }
  for (int t = 0; t < 3; ++t) readAtSend_[q][t] = written_[t] - unread[t];
  extraReadAtSend_[q] = extraWritten_[q] - extraUnread;
  answeredLast_[q] = false;
}

void PacedChecker::checkSentAgain(const std::string& command, int q) const {
  // dorvane counts no more answers since its previous send than the radio wrote from the first
  // reply it may not have read by then.
  std::uint64_t twice = 0, most = 0;
  std::string since;
  static const char* const kNames[] = {"IF", "FA", "FB"};
  for (int other = 0; other < 3; ++other) {
    if (other == q) continue;
    const std::uint64_t written = written_[other] - readAtSend_[q][other];
    if (written >= 2) ++twice;
    most = std::max(most, written);
    since += std::string(since.empty() ? "" : ", ") + kNames[other] + " " + std::to_string(written);
  }
  if (twice == 2 || most >= 4) return;                 // overdue
  if (extraWritten_[q] > extraReadAtSend_[q]) return;  // a copy or an unasked reply of its kind
  fail(command,
       "sent again while the radio left the one before it unanswered, and the recovery "
       "rules do not send it yet: since that one the radio wrote at most " +
           since + " replies, none of its kind twice or unasked, and was not silent");
}

PacedChecker::Taken PacedChecker::take(const std::string& command) {
  const auto now = Clock::now();
  characters_ += command.size();
  ++commands_;
  recent_ += command;
  if (recent_.size() > 120) recent_.erase(0, recent_.size() - 120);

  if (!started_) {
    if (command != "AI0;") fail(command, "expected \"AI0;\" at start-up");
    started_ = true;
    startedAt_ = now;
    return Taken{};
  }
  if (now - lastWrite_ >= kSilence && now - lastRound_ >= kSilence) {
    ++silenceRounds_;
    lastRound_ = now;
  }
  if (dorvane::kenwood::wellFormedVfoReply(command, dorvane::kenwood::ReplyKind::vfoB)) {
    return setCommand(command);
  }
  char query = 0;
  if (command == "IF;") query = 'I';
  if (command == "FA;") query = 'A';
  if (command == "FB;") query = 'B';
  if (query == 0) fail(command, "not a command dorvane sends after start-up");
  const int q = indexOf(query);
  if (now - lastWrite_ >= kSilence) {
    // Sent again after a second of silence: once a round.
    if (queries_[q] != 0 && now - lastSent_[q] < kSilence) {
      fail(command, "sent again within a second while the radio is silent");
    }
  } else {
    if (unanswered_[q] >= kUnansweredLimit) {
      fail(command, std::to_string(unanswered_[q]) +
                        " queries of its kind are unanswered and the radio has not been silent");
    }
    if (queries_[q] != 0 && !answeredLast_[q]) checkSentAgain(command, q);
  }
  noteSend(q);
  ++unanswered_[q];
  lastSent_[q] = now;
  lastQuery_ = q;
  ++queries_[q];
  Taken taken;
  taken.query = query;
  return taken;
}

void PacedChecker::checkRates(std::uint64_t extra) const {
  if (!started_) return;
  const auto now = Clock::now();
  const double seconds = std::chrono::duration<double>(now - startedAt_).count();
  Clock::duration tracked = trackingTime_;
  if (tracking_ != Tracking::off) tracked += now - trackingSince_;
  const double tracking = std::min(seconds, std::chrono::duration<double>(tracked).count());
  const double pace = pace_;
  const double allowed[] = {
      pace * (seconds * kRateSlack + 1) + static_cast<double>(extra),
      pace * ((seconds - tracking) * kRateSlack + 5 * tracking * kRateSlack + 5) +
          static_cast<double>(extra),
      pace * (seconds * kRateSlack + 1) + static_cast<double>(extra),
  };
  static const char* const kNames[] = {"IF;", "FA;", "FB;"};
  for (int q = 0; q < 3; ++q) {
    if (static_cast<double>(queries_[q]) > allowed[q]) {
      throw std::runtime_error(
          std::string("dorvane sent ") + std::to_string(queries_[q]) + " " + kNames[q] + " in " +
          std::to_string(seconds) + " s (" + std::to_string(tracking) +
          " s of it tracking) at pace " + std::to_string(pace_) + ", more than the " +
          std::to_string(static_cast<std::uint64_t>(allowed[q])) + " it allows with " +
          std::to_string(extra) + " sent again by the recovery rules");
    }
  }
}

std::string PacedChecker::rates() const {
  const double seconds =
      started_ ? std::chrono::duration<double>(Clock::now() - startedAt_).count() : 0;
  return "queries IF " + std::to_string(queries_[0]) + ", FA " + std::to_string(queries_[1]) +
         ", FB " + std::to_string(queries_[2]) + " in " + std::to_string(seconds) + " s";
}

}  // namespace soak
