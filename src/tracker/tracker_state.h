// SPDX-License-Identifier: GPL-3.0-or-later
// TrackerState, the tracker's one state record, and the devices the tracker works with.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "devices/text/text.h"
#include "tracker/tracker.h"

namespace dorvane {

class Console;
class LineGuest;
class SerialLine;

// The three queries, in the order they are sent.
enum Query : std::size_t { kQueryIF = 0, kQueryFA = 1, kQueryFB = 2 };
constexpr std::size_t kQueries = 3;

// What the loop keeps of one query's sends and replies, to tell when its reply is lost.
struct QueryRecord {
  std::uint64_t answered = 0;        // replies of its kind decoded so far
  std::uint64_t sentSinceHeard = 0;  // sends since the radio's latest character
  // At its latest send: how often each query had been answered, and how many of each had been
  // sent since the radio's latest character (those whose replies may still come after it).
  std::array<std::uint64_t, kQueries> answeredAtSend{};
  std::array<std::uint64_t, kQueries> unheardAtSend{};
  // At its latest send: how many of the other two were outstanding (sent before it, so their
  // replies come ahead of its own), and how many replies had been taken.
  std::array<std::uint64_t, kQueries> aheadAtSend{};
  std::uint64_t takenAtSend = 0;
  // Its latest send went out by the pace (none of it outstanding) while the radio had been
  // quiet for longer than a copy of its latest reply takes to begin: a reply sent twice comes
  // right behind the one it copies, so one that repeats the latest reply after it is its answer.
  bool afterQuiet = false;
  std::chrono::steady_clock::time_point sentAt;  // its latest send
  bool everSent = false;
};

struct TrackerState {
  // Outstanding counts, tracking switch and offset are held in single precision. A count is how
  // many of that query have been sent and may still be answered: 0 when the query is due, 1 in
  // the steady run, more while a query that was sent again may still be answered twice.
  float pendingIF = 0;
  float pendingFA = 0;
  float pendingFB = 0;
  Text lastInfo;
  Text lastVfoA;
  Text lastVfoB;
  float tracking = 0;
  float trackOffset = 0;  // VFO A minus VFO B, in hertz
  std::array<Text, 11> selectionNames;
  // Replies in a row the tracker could not use, for the reason line of the status screen:
  // malformed ones (of no kind it asked for, not of the form the radio sends, or with a field it
  // cannot read) and refusals ("?;"). A well-formed IF, FA or FB reply puts both back to 0.
  int malformedInARow = 0;
  int refusedInARow = 0;
  // "TX;" has gone to the line (for a guest) and no "RX;" since: every ending that still has a
  // line sends "RX;" before closing it.
  bool transmitterKeyed = false;
  std::array<QueryRecord, kQueries> queries;  // IF, FA, FB
  // The replies to the queries taken so far, the latest of them, and its query.
  std::uint64_t repliesTaken = 0;
  Text latestTaken;
  std::size_t latestTakenQuery = kQueries;
  // The queries whose replies are still to come, in the order they were sent: the radio answers
  // in that order, so the first is the reply that comes next.
  std::deque<Query> inFlight;
  // What the latest reply to come out of that order took off it: the queries ahead of its own,
  // taken for lost, and its own last. Kept until one of them is answered after all, or another
  // such reply comes.
  std::deque<Query> takenForLost;
  // When the radio's latest character came, or the queries last went out again after a silence.
  std::chrono::steady_clock::time_point heardAt;
  // When the latest IF, FA or FB reply came (the start of the run before the first).
  std::chrono::steady_clock::time_point repliedAt;
  std::chrono::steady_clock::time_point receivedAt;  // the latest character (or the start)

  // From the latest IF reply long enough to hold them: the mode digit (0 before the first) and
  // whether the radio transmits.
  char mode = 0;
  bool transmitting = false;
  bool minusTyped = false;  // "-" was the latest key: a digit now sets VFO B below VFO A

  // What the status screen shows of the places that are drawn only when they have something to
  // say: the offset, the mode and transmit mark (mode 0: nothing yet), the reason line, the guests'
  // lines.
  bool offsetOnScreen = false;  // the offset row shows offsetShown (else blanks or nothing)
  float offsetShown = 0;
  char modeShown = 0;
  bool transmitShown = false;
  std::array<Text, 2> reasonShown;
  std::vector<Text> guestLinesShown;
  std::chrono::steady_clock::time_point guestsLookedAt;  // when the guests' lines were last read
};

// The outstanding count of a query: pendingIF, pendingFA or pendingFB.
float& pendingOf(TrackerState& state, Query query);
float pendingOf(const TrackerState& state, Query query);

// What the loop works on: the devices, the state record and the guests of the line.
struct Tracker {
  Console& console;
  SerialLine& line;
  TrackerState state;
  unsigned speed = kUsualSpeed;  // the line's, and the device as the operator named it
  std::string device;
  unsigned pace = 0;               // cycles a second at most (tracker.h); 0: unpaced
  std::vector<LineGuest*> guests;  // the order they are served and asked in
  std::size_t guestTurn = 0;       // the guest asked first for commands in the next turn
};

// Hands the text to the line and tells every guest it went out, and for whom: `source` is ""
// for the tracker's own texts, else the commandsSource() of the guest that asked for it. Notes
// whether it keyed or unkeyed the transmitter.
void sendToLine(Tracker& tracker, const Text& text, std::string_view source = {});

}  // namespace dorvane
