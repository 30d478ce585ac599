// SPDX-License-Identifier: GPL-3.0-or-later
// LineChecker: holds every command dorvane sends against what it owes the radio for the replies
// it has been given, in order. Raises std::runtime_error with the reason at the first difference.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace soak {

enum class Tracking { off, turningOn, on, turningOff };

// What dorvane's loop must believe of its three queries, worked out here from the replies it
// was given and the commands it sent: how many of each may still be answered, and what stood
// when each was last sent. The rules: a query goes out when none of it is outstanding, or when
// each of the other two has been answered twice since it last went out, or one of them four
// times (adding one to what is
// outstanding, unless the query has been answered since then and each of the other two more
// often than it had been sent since the radio was last heard, at that moment: then one goes
// out, afresh); after a second in which the
// radio sent nothing, every outstanding query goes out again, what was sent before the radio's
// last character no longer counting. The queries in flight are kept in the order sent: a reply
// taken passes over those ahead of the first of its kind (taken for lost; noted when the order
// held every query counted), a refusal ends the first, a second of silence all of them; when a
// query taken for lost is answered after all, the order is put back and the query whose reply
// took it for lost is counted once more.
class QueryBook {
 public:
  static constexpr int kQueries = 3;  // 0 IF, 1 FA, 2 FB

  // The queries that go out at the top of a turn, in order; each counted as sent.
  std::string dueQueries();
  // The queries that go out after a second of silence, in order; each counted as sent.
  std::string silenceQueries();
  // The radio's characters arrived; a reply to query q, collected as `text`, came. False when it
  // answers nothing in flight (nothing of q outstanding, or a repeat of the latest reply taken,
  // of q, sent again while replies were owed to queries sent before q's latest send): it is
  // not taken.
  void heard();
  // A collected text has ended ("?;" for a refusal): the in-flight order takes it.
  void ended(const std::string& text);
  bool arrived(int q, const std::string& text);
  std::uint64_t outstanding(int q) const { return entries_[q].outstanding; }
  // Each query's outstanding count, answers and what stood at its latest send, for messages.
  std::string describe() const;

 private:
  struct Entry {
    std::uint64_t outstanding = 0;
    std::uint64_t answers = 0;
    std::uint64_t sentSinceHeard = 0;
    std::array<std::uint64_t, kQueries> answersAtSend{};
    std::array<std::uint64_t, kQueries> unheardAtSend{};
    std::array<std::uint64_t, kQueries> aheadAtSend{};
    std::uint64_t takenAtSend = 0;
  };
  void sent(int q);
  // Whether a reply to q, collected as `text`, answers something in flight (see arrived).
  bool answers(int q, const std::string& text) const;
  bool orderHoldsTheCounts() const;
  bool overdue(int q) const;
  bool stale(int q) const;

  std::array<Entry, kQueries> entries_;
  std::deque<int> inFlight_;      // the queries in flight, in the order sent
  std::deque<int> takenForLost_;  // what the latest reply out of that order took off it
  std::uint64_t taken_ = 0;       // replies taken
  std::string latestTaken_;
  int latestTakenQuery_ = -1;
};

class LineChecker {
 public:
  using Clock = std::chrono::steady_clock;

  // What a checked command asks of the radio.
  struct Taken {
    char query = 0;                        // 'I', 'A' or 'B' for "IF;", "FA;", "FB;"; 0 for none
    std::optional<std::uint64_t> setVfoB;  // the frequency of an FB set command
  };

  // Checks one command, ";" included, and says what the radio must do about it.
  Taken take(const std::string& command);
  // The radio has sent dorvane a reply it decodes as `type` ('I', 'A' or 'B'); for FA, VFO A's
  // frequency, and whether the reply is well formed (only a well-formed one retunes).
  // `text` is the reply as dorvane collects it, noise ahead included ("" for the reply alone);
  // `asked` false for one the radio sent twice or unasked.
  void replied(char type, std::uint64_t vfoAHz = 0, bool wellFormed = true, std::string text = "",
               bool asked = true);
  // The radio has sent characters that dorvane decodes as nothing ("?;").
  void heardNothing();
  // The radio wrote to dorvane at `at`: a second without writing lets dorvane send again.
  void wrote(Clock::time_point at) { lastWrite_ = at; }

  // A key that switches tracking has gone to dorvane: from now on, at some FA reply, it goes on
  // with `offset` (the offset dorvane captures), or off.
  void expectTrackingOn(float offset);
  void expectTrackingOff();

  Tracking tracking() const { return tracking_; }
  float offset() const { return offset_; }
  // Replies whose every command has come in.
  std::uint64_t repliesAccounted() const { return accounted_; }
  bool allAccounted() const;

  std::uint64_t commandsChecked() const { return commands_; }
  std::uint64_t setCommandsChecked() const { return setCommands_; }
  std::uint64_t noCommandChecked() const { return noCommand_; }  // FA replies, target outside
  std::uint64_t silenceRounds() const { return silenceRounds_; }
  std::uint64_t queriesSentAgain() const { return sentAgain_; }
  std::uint64_t repliesNotTaken() const { return notTaken_; }
  std::uint64_t charactersChecked() const { return characters_; }

 private:
  struct Event {
    char type;  // 'I', 'A', 'B', or 0 for characters decoded as nothing
    std::uint64_t vfoAHz;
    bool wellFormed;
    std::uint64_t number;  // counted from 1 among the answers; 0 for one sent twice or unasked
    std::string text;
    bool asked;
  };
  // What the reply being accounted for (or a round of silence) calls for.
  struct Owed {
    bool active = false;
    bool setOpen = false;  // an FA reply whose set command is not yet settled
    std::uint64_t vfoAHz = 0;
    bool wellFormed = true;
    std::uint64_t number = 0;
    std::string queries;  // the queries still to come, as their letters 'I', 'A', 'B'
    bool reply = true;    // false for a round of silence
  };

  [[noreturn]] void fail(const std::string& command, const std::string& why) const;
  void settleNoSetCommand(const std::string& command);
  Taken setCommand(const std::string& command);
  void finish();

  bool started_ = false;
  QueryBook book_;
  std::deque<Event> events_;
  Owed owed_;
  Clock::time_point lastWrite_ = Clock::now();
  Tracking tracking_ = Tracking::off;
  float offset_ = 0;
  float nextOffset_ = 0;
  std::uint64_t replies_ = 0;
  std::uint64_t accounted_ = 0;
  std::uint64_t commands_ = 0;
  std::uint64_t setCommands_ = 0;
  std::uint64_t noCommand_ = 0;
  std::uint64_t silenceRounds_ = 0;
  std::uint64_t sentAgain_ = 0;
  std::uint64_t notTaken_ = 0;
  std::uint64_t characters_ = 0;
  std::string recent_;  // the last commands, for the message
};

}  // namespace soak
