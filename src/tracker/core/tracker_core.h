// SPDX-License-Identifier: GPL-3.0-or-later
// TrackerCore: the tracker's decisions, apart from any waiting. It takes events (the start, the
// top of a turn, a guest's commands, the time, a character heard, a key, a reply) and returns
// actions: what to send and for whom, what to redraw, whom to tell, whether to end. It touches
// neither the console nor the serial line; the poll loop carries its actions out.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/text/text.h"
#include "tracker/core/auto_info.h"
#include "tracker/core/line_health.h"
#include "tracker/core/pace.h"
#include "tracker/core/query_book.h"
#include "tracker/core/radio_report.h"
#include "tracker/core/tracking.h"

namespace dorvane {

// How long the transmitter may stay keyed for a guest unless the operator says otherwise.
inline constexpr std::chrono::seconds kDefaultTxLimit{180};

// What a run of the core is told: the line's speed, the device as the operator named it (for the
// reason rows), the pace (cycles a second, 0 unpaced) and the transmit limit (0 for none).
struct CoreSetup {
  unsigned speed = 0;  // bit/s
  std::string device;
  unsigned pace = 0;
  std::chrono::seconds txLimit = kDefaultTxLimit;
  // Follow the radio by what it reports by itself (auto-information), asking it little.
  bool push = false;
};

// A text for the line, in the order the texts go out.
struct Send {
  Text text;
  std::string source;  // "" for the tracker's own, else the guest's commandsSource()
  // The text keyed the transmitter (true) or unkeyed it (false); nothing when it stays as it was.
  std::optional<bool> keying;
  friend bool operator==(const Send&, const Send&) = default;
};

// The places of the status screen an event changed, drawn from the core as it stands after it.
struct Redraw {
  bool activity = false;  // the three marks
  bool info = false;      // the display line and the split state
  bool mode = false;      // the mode and transmit mark
  bool vfoA = false;
  bool vfoB = false;
  bool tracking = false;
  bool offset = false;
  bool reason = false;
  bool push = false;  // "PUSH" or "POLL" beside the marks
  friend bool operator==(const Redraw&, const Redraw&) = default;
};

struct Actions {
  std::vector<Send> sends;
  Redraw redraw;
  bool trackingChanged = false;  // the guests hear the tracking state and offset
  bool end = false;              // Alt-X: the screen is cleared and the run ends
  // A reply event: the guests take the reply (LineGuest::takeReply); the turn ends with it (a
  // reply of 4 or more characters: the next turn begins); the length of the reply that comes
  // next, which the line may take in at once.
  bool guestsTakeReply = false;
  bool turnEnds = false;
  // The text is one dorvane sent and no radio sends: the line echoes, and the run must stop.
  bool echoes = false;
  std::size_t nextReplyLength = 0;
  // A time event: the queries that waited for the pace are due (the wait for a reply that has
  // not begun ends); a silent second passed in the middle of a reply, which is dropped as lost
  // (the wait ends too, and the turn begins again); and the time the core wants another time
  // event by.
  bool pacedQueriesDue = false;
  bool partialReplyDropped = false;
  std::optional<std::chrono::steady_clock::time_point> wakeBy;
};

class TrackerCore {
 public:
  using Clock = std::chrono::steady_clock;

  explicit TrackerCore(CoreSetup setup = {});

  // The line is open: the set-up command "AI0;" goes out (with push: "AI;ID;", which asks for
  // the radio's own setting and its model); the run's time starts at `now`.
  Actions start(Clock::time_point now);
  // Tracking on from the start: at `offset` (VFO A minus VFO B, in hertz) at once, as a digit key
  // puts it, or without one at the offset between the first well-formed FA and FB replies, as the
  // space bar would take it then (unless a key switches tracking first).
  Actions trackFromStart(std::optional<double> offset);
  // The top of a turn: the marks are drawn.
  Actions turnBegins() const;
  // A guest's commands (whole commands), sent between turns ahead of the turn's queries, at
  // `now`: a "TX;" among them starts the count of the transmit limit. With push, the heartbeat's
  // queries follow them at once (AutoInfo::beatNow).
  Actions guestCommands(std::string_view commands, std::string_view source, Clock::time_point now);
  // After a turn's guests: the queries that are due go out (Pace::takeDueQueries). With push:
  // once the start's answers are in, or at the retry, the command that switches reporting on;
  // while the radio reports, the heartbeat's queries alone (AutoInfo::takeHeartbeat); after
  // reports went missing, the paced loop's queries.
  Actions queriesDue(Clock::time_point now);
  // The loop is awake at `now`, waiting for the radio's next character (`betweenReplies`: no reply
  // has begun). After a silent second every outstanding query goes out again; the reason rows are
  // redrawn when the reason changed; wakeBy is the end of the next silent second or, between
  // replies under the pace, the moment queries that wait for it are due (pacedQueriesDue once it
  // has come). A silent second that passes while a reply has begun drops that reply: a stray
  // character must not hold the queries back (partialReplyDropped). While the transmitter is
  // keyed, the mode row is redrawn each second it has been keyed, and once the transmit limit
  // has passed since the keying "RX;" goes out; wakeBy is no later than either.
  Actions wake(Clock::time_point now, bool betweenReplies);
  // With push: the heartbeat, the start's end and the retry wake the loop as the pace does
  // (pacedQueriesDue); reports missing for the watch's time make it fall back (the mark redrawn).
  // A character came from the radio at `now`.
  void heard(Clock::time_point now);
  // A reply being collected has grown to `length` characters without a ";": how many of its first
  // characters are dropped as garbage, and counted so (none while it may still be a reply).
  std::size_t garbageAhead(std::size_t length);
  // A key text from the keyboard.
  Actions key(const Text& key);
  // A text ending in ";" collected from the radio has ended: the query book's in-flight order
  // takes it. Gives nextReplyLength.
  Actions replyEnded(const Text& text);
  // The same text, after the key looked at behind it: one of 4 or more characters is taken as a
  // reply (decoded and shown, VFO B retuned after an FA reply while tracking) unless it answers
  // nothing in flight (sent unasked, or twice), and ends the turn; a shorter one is dropped,
  // the refusal "?;" counted as such. A text that is one of the commands dorvane sent that no
  // radio sends back as they stand (the set-up command, the queries) shows that the line echoes
  // (Actions::echoes).
  // With push, a reply of an IF, FA or FB kind that answers nothing in flight is one the radio
  // sent by itself: it is taken as a report (shown, VFO B retuned after an FA, the guests take
  // it) and leaves the query book's counts as they are; the older family's IF with VFO A on the
  // display is taken as an FA report too.
  Actions takeReply(const Text& text);
  // Whether the client of a guest that keyed the transmitter has gone (LineGuest::keyerGone);
  // the mode row says so while the transmitter is keyed.
  Actions keyerGone(bool gone);
  // The run ends while the line still works: "RX;" when a guest keyed the transmitter.
  Actions unkeyTransmitter();
  // The same: with push, the radio's own AI setting put back, once reporting was switched on.
  Actions restoreAutoInfo();
  // What a stop signal writes to the line before it gives the line back: ";RX;" while keyed,
  // then the AI setting to put back (";" ahead of it when not keyed); "" for neither.
  std::string lastWords() const;

  // The const view the status screen and the loop read.
  const CoreSetup& setup() const { return setup_; }
  const RadioReport& report() const { return report_; }
  const QueryBook& book() const { return book_; }
  const Tracking& tracking() const { return tracking_; }
  const LineHealth& health() const { return health_; }
  const Pace& pace() const { return pace_; }
  const AutoInfo& autoInfo() const { return autoInfo_; }
  // "TX;" has gone to the line and no "RX;" since.
  bool transmitterKeyed() const { return keyed_; }
  // While keyed: the whole seconds since the keying, as of the latest wake; and whether the
  // client that keyed it has gone.
  long long keyedSeconds() const { return keyedSeconds_; }
  bool keyerGone() const { return keyed_ && keyerGone_; }

 private:
  void send(Actions& actions, Text text, std::string_view source = {});
  void sendQuery(Actions& actions, Query query);
  void takeReport(Actions& actions, const TrackerReading& reading);
  bool anyOutstanding() const;

  CoreSetup setup_;
  Pace pace_;
  RadioReport report_;
  QueryBook book_;
  Tracking tracking_;
  LineHealth health_;
  AutoInfo autoInfo_;
  bool keyed_ = false;
  Clock::time_point now_;      // the time of the latest event that gave one
  Clock::time_point keyedAt_;  // when "TX;" went out
  long long keyedSeconds_ = 0;
  bool keyerGone_ = false;
  // Tracking goes on with the first well-formed FA and FB replies (trackFromStart without an
  // offset), unless a key has switched it first.
  bool trackOnReplies_ = false;
  // The commands sent so far that a radio never sends back as they stand, by which an echoing
  // line is told.
  std::vector<Text> echoable_;
};

}  // namespace dorvane
