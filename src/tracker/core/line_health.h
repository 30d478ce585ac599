// SPDX-License-Identifier: GPL-3.0-or-later
// LineHealth: how the radio's line is doing: the unusable replies in a row, when the radio was
// last heard and last replied, and the reason the status screen gives when something is wrong.
#pragma once

#include <chrono>

namespace dorvane {

// What the reason rows say: nothing, more than kFewInARow replies refused in a row, characters
// dropped as garbage, more than kFewInARow IF replies in a row whose fields cannot be read, more
// than kFewInARow replies malformed in a row (these while characters still come), or no reply for
// some seconds.
struct Reason {
  enum Kind { none, refused, garbage, unreadableInfo, malformed, silent };
  Kind kind = none;
  // replies in a row, characters dropped since the latest well-formed reply, or seconds
  // without a reply
  long long count = 0;
  long long length = 0;  // unreadableInfo: the characters of the latest such IF reply
  friend bool operator==(const Reason&, const Reason&) = default;
};

// How many malformed or refused replies in a row the reason lets pass unsaid.
inline constexpr int kFewInARow = 3;

class LineHealth {
 public:
  using Clock = std::chrono::steady_clock;

  // How long the radio may send nothing before the outstanding queries go out again, and how long
  // it may send no reply before the reason says so.
  static constexpr Clock::duration kSilence = std::chrono::seconds(1);
  static constexpr Clock::duration kNoReply = std::chrono::seconds(3);

  // The run starts: the radio counts as heard, and as having replied, at `now`.
  void start(Clock::time_point now);
  // A character came from the radio.
  void heard(Clock::time_point now);
  // Whether the radio has sent nothing for a second by `now`; silenceHandled restarts that second
  // once the queries have gone out again.
  bool silentSecond(Clock::time_point now) const { return now - heardAt_ >= kSilence; }
  void silenceHandled(Clock::time_point now) { heardAt_ = now; }
  // When the next silent second ends.
  Clock::time_point silenceEndsAt() const { return heardAt_ + kSilence; }

  // A reply was decoded: well formed or not, and of a kind asked for (an IF, FA or FB reply,
  // which counts as the radio replying, when it was heard last).
  void decoded(bool wellFormed, bool ofAQuery);
  // A reply was not decoded at all, as unreadable (malformed), or was a refusal ("?;").
  void unreadable() { ++malformedInARow_; }
  // An IF reply whose fields cannot be read (kenwood::Reply::fieldsReadable), of `length`
  // characters: counted among the IF replies in a row, until one whose fields can be read
  // (infoRead).
  void unreadableInfo(std::size_t length) {
    ++unreadableInfoInARow_;
    unreadableInfoLength_ = static_cast<long long>(length);
  }
  void infoRead() { unreadableInfoInARow_ = 0; }
  int unreadableInfoInARow() const { return unreadableInfoInARow_; }
  void refused() { ++refusedInARow_; }
  // Characters that came without a ";" beyond the longest reply were dropped.
  void garbage(std::size_t characters) { garbage_ += static_cast<long long>(characters); }
  long long garbageDropped() const { return garbage_; }

  Clock::time_point receivedAt() const { return receivedAt_; }
  int malformedInARow() const { return malformedInARow_; }
  int refusedInARow() const { return refusedInARow_; }

  // The reason as it stands at `now`: while characters still come (within kNoReply), more than
  // kFewInARow replies in a row refused, else garbage dropped, else more than kFewInARow
  // IF replies in a row whose fields cannot be read, else more than kFewInARow malformed;
  // otherwise no reply for as many whole seconds, from 3 on. Returns whether it
  // differs from the reason before.
  bool updateReason(Clock::time_point now);
  const Reason& reason() const { return reason_; }

 private:
  // Replies in a row the tracker could not use: malformed ones (of no kind it asked for, not of
  // the form the radio sends, or with a field it cannot read) and refusals. A well-formed IF, FA
  // or FB reply puts both back to 0.
  int malformedInARow_ = 0;
  int refusedInARow_ = 0;
  long long garbage_ = 0;  // characters dropped as garbage since the latest well-formed reply
  // IF replies in a row whose fields cannot be read (FA and FB replies between them do not end
  // the row), and the length of the latest.
  int unreadableInfoInARow_ = 0;
  long long unreadableInfoLength_ = 0;
  // When the radio's latest character came, or the queries last went out again after a silence.
  Clock::time_point heardAt_;
  // When the latest IF, FA or FB reply came (the start of the run before the first).
  Clock::time_point repliedAt_;
  Clock::time_point receivedAt_;  // the latest character (or the start)
  Reason reason_;
};

}  // namespace dorvane
