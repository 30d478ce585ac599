// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up, the poll loop, the error trap and the end of the program.
#include <algorithm>
#include <chrono>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "devices/console/console.h"
#include "devices/serial/serial_line.h"
#include "devices/serial/termios_device.h"
#include "devices/text/number.h"
#include "kenwood/commands.h"
#include "kenwood/replies.h"
#include "tracker/key_commands.h"
#include "tracker/line_guest.h"
#include "tracker/queries.h"
#include "tracker/reply_decoder.h"
#include "tracker/status_screen.h"
#include "tracker/tracker_state.h"
#include "tracker/vfo_b_retuner.h"

namespace dorvane {

namespace {

const Text kRadioSetUp = "AI0;";

void serveGuests(Tracker& tracker) {
  for (LineGuest* guest : tracker.guests) guest->serve();
}

using Clock = std::chrono::steady_clock;

// Tells the guests the tracking state and offset, after either changed.
void tellTracking(Tracker& tracker) {
  const bool on = numberEquals(tracker.state.tracking, 1);
  for (LineGuest* guest : tracker.guests) {
    guest->trackingChanged(on, static_cast<double>(tracker.state.trackOffset));
  }
}

// Takes a waiting key, if one waits, and does what it asks; false when it ends the run.
bool takeKey(Tracker& tracker) {
  const Text key = tracker.console.pollKey();
  if (key.empty()) return true;
  const KeyEffect effect = applyKey(tracker.state, keyAction(key));
  if (effect.end) {
    tracker.console.clearScreen();
    return false;
  }
  if (effect.trackingSwitched) drawTracking(tracker.console, tracker.state);
  if (effect.trackingSwitched || effect.offsetChanged) {
    drawOffset(tracker.console, tracker.state);
    tellTracking(tracker);
  }
  return true;
}

// How long the radio may send no reply before the screen gives the reason line.
constexpr auto kNoReply = std::chrono::seconds(3);

// The reason line brought up to date: drawn when something is to be said or was said.
void showReason(Tracker& tracker, Clock::time_point now) {
  TrackerState& state = tracker.state;
  const auto silent = std::chrono::floor<std::chrono::seconds>(now - state.repliedAt);
  if (silent < kNoReply && state.refusedInARow <= kFewInARow &&
      state.malformedInARow <= kFewInARow && state.reasonShown[0].empty()) {
    return;
  }
  const bool heardLately = now - state.receivedAt < kNoReply;
  drawReason(tracker.console, state,
             reasonLines(state, static_cast<int>(silent.count()), heardLately, tracker.device,
                         tracker.speed));
}

// How often the guests' lines are read, at most.
constexpr auto kGuestLook = std::chrono::milliseconds(250);

// The guests' lines brought up to date, when they were last read kGuestLook or more ago.
void showGuestLines(Tracker& tracker, Clock::time_point now) {
  TrackerState& state = tracker.state;
  if (tracker.guests.empty() || now - state.guestsLookedAt < kGuestLook) return;
  state.guestsLookedAt = now;
  for (std::size_t guest = 0; guest < tracker.guests.size() && guest < kGuestRows; ++guest) {
    drawGuestLine(tracker.console, state, guest, Text(tracker.guests[guest]->screenLine()));
  }
}

// How long the radio may send nothing before the outstanding queries go out again.
constexpr auto kSilence = std::chrono::seconds(1);

// One character from the radio, or nothing when a key ends the run. The wait for it sleeps until
// a character comes, a key is typed, a guest's descriptor is readable or the radio has been
// silent for a second by the line's clock: a key is taken and handled at once (one per look), the
// guests are served, and after the second every outstanding query goes out again. Between
// replies, under a pace, it also ends when queries that waited for the pace are due: then the
// text is empty.
std::optional<Text> receiveWatching(Tracker& tracker, bool betweenReplies) {
  TrackerState& state = tracker.state;
  const int keys = tracker.console.keysWaitingFd();
  const std::span<const int> keyFds(&keys, keys >= 0 ? 1 : 0);
  std::span<const int> wakeFds = keyFds;
  std::vector<int> withGuests;  // the keys and the guests' descriptors
  for (;;) {
    if (!tracker.guests.empty()) {
      withGuests.assign(keyFds.begin(), keyFds.end());
      for (const LineGuest* guest : tracker.guests) {
        const std::span<const int> fds = guest->wakeFds();
        withGuests.insert(withGuests.end(), fds.begin(), fds.end());
      }
      wakeFds = withGuests;
    }
    const auto now = tracker.line.now();
    if (now - state.heardAt >= kSilence) {
      sendAfterSilence(tracker);
      state.heardAt = now;
    }
    showReason(tracker, now);
    showGuestLines(tracker, now);
    Clock::time_point wakeAt = state.heardAt + kSilence;
    if (!tracker.guests.empty()) wakeAt = std::min(wakeAt, state.guestsLookedAt + kGuestLook);
    if (betweenReplies) {
      if (const std::optional<Clock::time_point> due = pacedQueriesDueAt(tracker)) {
        if (now >= *due) return Text();
        wakeAt = std::min(wakeAt, *due);
      }
    }
    for (const LineGuest* guest : tracker.guests) {
      const std::optional<Clock::time_point> by = guest->wakeBy();
      if (by && *by < wakeAt) wakeAt = std::max(*by, now);
    }
    tracker.console.flush();  // the screen is up to date whenever the tracker may wait
    Text received = tracker.line.receiveCharOrWake(wakeFds, wakeAt);
    if (!received.empty()) {
      state.heardAt = tracker.line.now();
      heardRadio(state);
      state.receivedAt = state.heardAt;
      return received;
    }
    if (!takeKey(tracker)) return std::nullopt;
    serveGuests(tracker);
  }
}

// Collects one reply of at least four characters ending in ";", looking at the keyboard while
// it waits, after every received character and once after each reply; nothing when a key ends
// the run; an empty text when, before a reply has begun, queries that waited for the pace are
// due. Shorter ones are dropped, a refusal ("?;") counted and handed to the guests as it goes.
// Once its first character
// tells how long a reply is, the line is told how many more are on their way, so that it can take
// them in together instead of waking for each; and when a reply ends, how long the next is: that
// of the first query still in flight, which the radio answers right behind it unless it takes a
// processing time of its own.
std::optional<Text> collectReply(Tracker& tracker) {
  static const Text end = ";";
  // The guests hear of every text taken in, the start of one the end of the run cuts off too.
  const auto received = [&tracker](const Text& text) {
    if (text.empty()) return;
    for (LineGuest* guest : tracker.guests) guest->textReceived(text.view());
  };
  for (;;) {
    Text reply;
    while (reply.empty() || !(rightText(reply, 1) == end)) {
      std::optional<Text> more = receiveWatching(tracker, reply.empty());
      if (!more) {
        received(reply);
        return std::nullopt;
      }
      if (more->empty()) return Text();
      reply = joinText(std::move(reply), *more);
      if (textLength(reply) == 1) {
        const std::size_t length = kenwood::replyLength(static_cast<char>(reply.at(1)));
        if (length > 1) tracker.line.expectChars(length - 1);
      }
      if (!takeKey(tracker)) {
        received(reply);
        return std::nullopt;
      }
    }
    received(reply);
    tracker.line.expectChars(replyEnded(tracker.state, reply.view()), true);
    if (!takeKey(tracker)) return std::nullopt;
    if (textLength(reply) >= 4) return reply;
    if (reply.view() == kenwood::kRefusal) {
      ++tracker.state.refusedInARow;
      for (LineGuest* guest : tracker.guests) guest->takeReply(reply.view());
    }
  }
}

// Between turns, after a reply is decoded and before the next queries: the guests are served,
// and the first of them in turn with commands waiting has them sent; the offset is shown anew
// if they moved it.
void shareLine(Tracker& tracker) {
  serveGuests(tracker);
  const std::size_t count = tracker.guests.size();
  for (std::size_t asked = 0; asked < count; ++asked) {
    const std::size_t index = (tracker.guestTurn + asked) % count;
    LineGuest& guest = *tracker.guests[index];
    const std::string commands = guest.nextRadioCommands();
    if (commands.empty()) continue;
    tracker.guestTurn = (index + 1) % count;
    sendToLine(tracker, Text(commands), guest.commandsSource());
    TrackerState& state = tracker.state;
    if (takeGuestVfoB(state, commands)) {
      for (LineGuest* other : tracker.guests) {
        other->trackingChanged(true, static_cast<double>(state.trackOffset));
      }
    }
    guest.radioCommandsSent({static_cast<int>(state.pendingIF), static_cast<int>(state.pendingFA),
                             static_cast<int>(state.pendingFB)});
    drawOffset(tracker.console, tracker.state);
    return;
  }
}

// One reply decoded: the state takes it, the screen shows it, then VFO B follows an FA reply.
void decodeAndShow(Tracker& tracker, const Text& reply) {
  const std::optional<kenwood::ReplyKind> decoded = decodeReply(tracker.state, reply);
  if (!decoded) return;  // taken as lost: nothing shown, and the guests count it as not come
  const kenwood::ReplyKind kind = *decoded;
  if (kind != kenwood::ReplyKind::other) tracker.state.repliedAt = tracker.state.heardAt;
  drawReply(tracker.console, tracker.state, kind);
  if (kind == kenwood::ReplyKind::vfoA) {
    const Text command = retuneCommand(tracker.state);
    if (!command.empty()) sendToLine(tracker, command);
  }
  for (LineGuest* guest : tracker.guests) guest->takeReply(reply.view());
}

// One collected reply. A reply no query in flight asked for (sent unasked, sent twice) is not
// taken: nothing is shown, no query starts, and the guests do not count it.
void takeReply(Tracker& tracker, const Text& reply) {
  const std::optional<kenwood::ReplyKind> kind = replyKindOf(reply);
  const std::optional<Query> query = kind ? answeredQuery(*kind) : std::nullopt;
  if (query) {
    if (!answersInFlight(tracker.state, *query, reply)) return;
    takeAnswer(tracker.state, *query, reply);
  }
  decodeAndShow(tracker, reply);
}

// Runs until a key ends the run.
void pollLoop(Tracker& tracker) {
  const Clock::time_point start = tracker.line.now();
  tracker.state.heardAt = start;
  tracker.state.repliedAt = start;
  tracker.state.receivedAt = start;
  tracker.state.guestsLookedAt = start;
  for (;;) {
    drawActivity(tracker.console, tracker.state);
    if (!tracker.guests.empty()) shareLine(tracker);
    sendDueQueries(tracker);
    const std::optional<Text> reply = collectReply(tracker);
    if (!reply) return;
    if (!reply->empty()) takeReply(tracker, *reply);
  }
}

// Whether the failure that ended the run took the line with it: the device went away, or a
// watched line stayed off, so that nothing more can go out.
bool lineFailed(const Ending& ending) {
  if (!ending.failure || ending.failure->failure() == nullptr) return false;
  const DeviceFailure::Kind kind = ending.failure->failure()->kind;
  return kind == DeviceFailure::Kind::vanished || kind == DeviceFailure::Kind::lineOff;
}

// A transmitter keyed for a guest is unkeyed before the line closes, which lets "RX;" drain.
void unkeyTransmitter(Tracker& tracker, const Ending& ending) {
  if (!tracker.state.transmitterKeyed || lineFailed(ending)) return;
  try {
    sendToLine(tracker, Text(kenwood::kReceiveCommand));
  } catch (const RunError&) {
    // The line refused it after all: the run ends as it was ending.
  }
}

// Closes the line if open, gives the console back and returns `ending`: by default as Alt-X
// ends the run, with exit status 0.
Ending endProgram(Tracker& tracker, Ending ending = {}) {
  // A terminal that refuses the last of the screen ends the run in the error trap.
  if (!ending.byErrorTrap) tracker.console.flush();
  if (tracker.line.isOpen()) {
    unkeyTransmitter(tracker, ending);
    // The replies to the queries in flight are let come and dropped before the line closes.
    const TrackerState& state = tracker.state;
    const auto info = static_cast<std::size_t>(state.pendingIF);
    const auto vfos = static_cast<std::size_t>(state.pendingFA + state.pendingFB);
    tracker.line.closeLine(info + vfos, info * kenwood::kInfoLength + vfos * kenwood::kVfoLength);
  }
  tracker.console.restoreConsole();
  return ending;
}

// Ends the run with exit status 1 and the failure, after one message on a cleared screen.
Ending errorTrap(Tracker& tracker, std::optional<RunError> failure) {
  drawErrorMessage(tracker.console);
  try {
    tracker.console.flush();  // the message is up before the line drains
  } catch (const RunError&) {
    // The terminal refused it: the run ends with the failure that brought it here.
  }
  return endProgram(tracker, Ending{1, true, std::move(failure)});
}

// The line's settings text: "com1:4800,N,8,2,DS8" at the usual speed.
Text lineSettings(unsigned speed) {
  return joinText(joinText("com1:", Text(std::to_string(speed))), ",N,8,2,DS8");
}

void startUp(Tracker& tracker) {
  Console& console = tracker.console;
  drawTitleAndHelp(console);
  fillSelectionNames(tracker.state);
  tracker.state.pendingIF = 0;
  tracker.state.pendingFA = 0;
  tracker.state.pendingFB = 0;
  console.flush();  // the title stays up while the line waits for the radio
  tracker.line.openLine(lineSettings(tracker.speed));
  sendToLine(tracker, kRadioSetUp);
}

}  // namespace

void sendToLine(Tracker& tracker, const Text& text, std::string_view source) {
  tracker.line.sendText(text);
  for (std::string_view rest = text.view(); !rest.empty();) {
    const std::size_t end = rest.find(';');
    if (end == std::string_view::npos) break;
    const std::string_view command = rest.substr(0, end + 1);
    rest.remove_prefix(end + 1);
    const bool keyed = tracker.state.transmitterKeyed;
    if (command == kenwood::kTransmitCommand) tracker.state.transmitterKeyed = true;
    if (command == kenwood::kReceiveCommand) tracker.state.transmitterKeyed = false;
    if (tracker.state.transmitterKeyed != keyed) {
      // A signal that ends the program unkeys it too. The ";" ahead ends a command the line may
      // be in the middle of, which the radio then refuses, so that "RX;" stands whole.
      setLastWords(tracker.state.transmitterKeyed ? ";RX;" : "");
    }
  }
  for (LineGuest* guest : tracker.guests) guest->textSentFor(text.view(), source);
}

unsigned defaultPace(unsigned speed) {
  constexpr unsigned kFasterLinesPace = 20;
  return speed <= kUsualSpeed ? 0 : kFasterLinesPace;
}

Ending runTracker(Console& console, SerialLine& line, const TrackerSetup& setup) {
  console.clearScreen();
  // A turn's changes to the screen go out together, after the turn's commands to the radio.
  console.gatherWrites();
  Tracker tracker{console,
                  line,
                  TrackerState{},
                  setup.speed,
                  setup.device,
                  setup.pace,
                  {setup.guests.begin(), setup.guests.end()}};
  // From here on every failure ends in the error trap.
  try {
    startUp(tracker);
    pollLoop(tracker);
    return endProgram(tracker);
  } catch (const RunError& failure) {
    return errorTrap(tracker, failure);
  } catch (const std::bad_alloc&) {
    return errorTrap(tracker, RunError(kOutOfStringSpace));  // storage ran out
  } catch (const std::exception&) {
    return errorTrap(tracker, std::nullopt);
  }
}

}  // namespace dorvane
