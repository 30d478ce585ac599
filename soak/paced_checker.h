// SPDX-License-Identifier: GPL-3.0-or-later
// PacedChecker: what still holds of the commands dorvane sends when a pace is in force, whose
// timer may send a query before dorvane has decoded replies already on the line, so that no exact
// turn order can be asked of it. Raises std::runtime_error with the reason at the first fault:
// - every command is one of the forms dorvane sends: "AI0;" first and only then, "IF;", "FA;",
//   "FB;", and "FB" + 11 digits + ";";
// - every VFO B command is the retune (with the offset dorvane captures) of an FA reply already
//   written, a later one than the reply the previous VFO B command retuned; none while tracking
//   is off;
// - queries in flight stay bounded: none goes while three of its kind are unanswered, unless the
//   radio has been silent for a second, and then once a second;
// - a query sent while the radio left the one before it of its kind unanswered (lost, refused,
//   or dropped while silent) is one the recovery rules send again: each of the other two has been
//   answered twice since that one went out, or one of them four times (counting every reply
//   written from the first that dorvane may not yet have read when it sent that one), or the
//   radio has been silent for a second, or a reply of its kind sent twice or unasked has been
//   written since (dorvane may have taken it for the answer);
// - over the run, no more IF and FB queries than the pace allows a second, and no more FA queries
//   than 5 x the pace while tracking (the pace itself otherwise), with a second's worth and the
//   queries the recovery rules send again as tolerance.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "line_checker.h"

namespace soak {

class PacedChecker {
 public:
  using Clock = std::chrono::steady_clock;
  using Taken = LineChecker::Taken;

  explicit PacedChecker(unsigned pace) : pace_(pace) {}

  // Checks one command, ";" included, and says what the radio must do about it.
  Taken take(const std::string& command);
  // The soak has read a batch of dorvane's commands: an answer written two batches ago has been
  // read by dorvane, which reads the line before it sends again.
  void readDone();
  // The radio has sent dorvane a reply of `type` ('I', 'A' or 'B'), as for LineChecker.
  void replied(char type, std::uint64_t vfoAHz = 0, bool wellFormed = true, std::string text = "",
               bool asked = true);
  // The radio has sent characters that dorvane decodes as nothing ("?;").
  void heardNothing() { unanswered_[lastQuery_] = 0; }
  void wrote(Clock::time_point at) { lastWrite_ = at; }

  // A key that switches tracking has gone to dorvane, as for LineChecker.
  void expectTrackingOn(float offset);
  void expectTrackingOff();

  Tracking tracking() const { return tracking_; }
  float offset() const { return offset_; }
  // Answers written and read by dorvane since.
  std::uint64_t repliesAccounted() const { return accounted_; }
  // Nothing is owed in a fixed order: the run may end once its replies are written.
  bool allAccounted() const { return started_; }
  // Holds the counts of queries against the pace over the run so far; raises when one is over.
  // `extra` is how many queries the recovery rules may have sent again (lost, refused, unanswered
  // and unasked replies).
  void checkRates(std::uint64_t extra) const;
  std::string rates() const;

  std::uint64_t commandsChecked() const { return commands_; }
  std::uint64_t setCommandsChecked() const { return setCommands_; }
  std::uint64_t noCommandChecked() const { return noCommand_; }  // FA replies, no VFO B command
  std::uint64_t silenceRounds() const { return silenceRounds_; }
  std::uint64_t queriesSentAgain() const { return 0; }
  std::uint64_t repliesNotTaken() const { return 0; }
  std::uint64_t charactersChecked() const { return characters_; }

 private:
  struct Answer {
    char type;
    bool asked;
    std::uint64_t batch;  // the batches read before it was written
    Clock::time_point at;
    std::uint64_t number;  // counted among the replies written
  };
  struct FaReply {
    std::uint64_t vfoAHz;
    bool wellFormed;
    std::uint64_t batch;
    Clock::time_point at;
    std::uint64_t number;  // counted among the replies written
    bool judged = false;   // read, and looked at for a VFO B command
  };

  [[noreturn]] void fail(const std::string& command, const std::string& why) const;
  Taken setCommand(const std::string& command);
  // The VFO B command an FA reply calls for with the offset, if any.
  static std::optional<std::string> owed(const FaReply& reply, float offset);
  void timeTracking(Clock::time_point now);
  // Fails a query sent while the one before it is unanswered that the recovery rules do not send.
  void checkSentAgain(const std::string& command, int q) const;
  // Notes what dorvane has surely read as the query goes out.
  void noteSend(int q);

  unsigned pace_;
  bool started_ = false;
  Clock::time_point startedAt_{};
  Clock::time_point lastWrite_ = Clock::now();
  Clock::time_point lastRound_{};
  Clock::time_point trackingSince_{};
  Clock::duration trackingTime_{};
  std::uint64_t batches_ = 0;
  std::deque<Answer> onTheirWay_;
  std::deque<FaReply> faReplies_;
  std::uint64_t missedWhileOff_ = 0;  // FA replies read with a command owed and none sent
  Tracking tracking_ = Tracking::off;
  float offset_ = 0;
  float nextOffset_ = 0;
  std::array<std::uint64_t, 3> queries_{};  // IF, FA, FB
  std::array<std::uint64_t, 3> unanswered_{};
  std::array<Clock::time_point, 3> lastSent_{};
  // Per kind: replies written (answers and copies alike), and those sent twice or unasked.
  std::uint64_t repliesWritten_ = 0;
  std::array<std::uint64_t, 3> written_{};
  std::array<std::uint64_t, 3> extraWritten_{};
  // Per query: whether the radio answered its latest send, and at that send the replies of each
  // kind written that dorvane had surely read, and of those the ones sent twice or unasked.
  std::array<bool, 3> answeredLast_{};
  std::array<std::array<std::uint64_t, 3>, 3> readAtSend_{};
  std::array<std::uint64_t, 3> extraReadAtSend_{};
  int lastQuery_ = 0;
  std::uint64_t accounted_ = 0;
  std::uint64_t commands_ = 0;
  std::uint64_t setCommands_ = 0;
  std::uint64_t noCommand_ = 0;
  std::uint64_t silenceRounds_ = 0;
  std::uint64_t characters_ = 0;
  std::string recent_;
};

}  // namespace soak
