// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up, the poll loop, the error trap and the end of the program: the one place that holds
// the console and the serial line. It waits, collects the radio's characters, feeds the core,
// carries out the core's actions and tells the guests.
#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "devices/console/console.h"
#include "devices/serial/line_speeds.h"
#include "devices/serial/serial_line.h"
#include "devices/serial/termios_device.h"
#include "kenwood/replies.h"
#include "tracker/core/tracker_core.h"
#include "tracker/line_guest.h"
#include "tracker/status_lines.h"
#include "tracker/status_screen.h"
#include "tracker/tracker.h"

namespace dorvane {

namespace {

using Clock = std::chrono::steady_clock;

// How often the guests' lines are read, at most.
constexpr auto kGuestLook = std::chrono::milliseconds(250);

// What the loop works on: the devices, the core and the guests of the line.
struct Loop {
  Console& console;
  SerialLine& line;
  TrackerCore core;
  std::vector<LineGuest*> guests;    // the order they are served and asked in
  std::size_t guestTurn = 0;         // the guest asked first for commands in the next turn
  Clock::time_point guestsLookedAt;  // when the guests' lines were last read
  // Without a screen: the lines of what changed, and where they go.
  std::function<void(const std::string&)> statusLine;
  StatusLines statusLines;
  std::string lastWords;  // what a stop signal writes to the line, as last set
};

// Without a screen, the lines of the changes that the actions made.
void tell(Loop& loop, const Actions& actions) {
  if (!loop.statusLine) return;
  for (const std::string& line : loop.statusLines.after(loop.core, actions)) loop.statusLine(line);
}

void paint(Console& console, const Drawings& drawings) {
  for (const Drawing& drawing : drawings) {
    console.moveCursor(drawing.row, drawing.column);
    for (std::size_t piece = 0; piece + 1 < drawing.pieces.size(); ++piece) {
      console.writeText(drawing.pieces[piece]);
    }
    console.writeLine(drawing.pieces.empty() ? Text() : drawing.pieces.back());
  }
}

// Hands each text to the line and tells every guest it went out, and for whom; a signal that
// ends the program unkeys a transmitter keyed for a guest. Then the screen, and the guests hear
// of a change of tracking.
void carryOut(Loop& loop, const Actions& actions) {
  for (const Send& send : actions.sends) {
    loop.line.sendText(send.text);
    // The ";" ahead of each of the last words ends a command the line may be in the middle of,
    // which the radio then refuses, so that "RX;" and the AI setting stand whole.
    if (std::string words = loop.core.lastWords(); words != loop.lastWords) {
      setLastWords(words);
      loop.lastWords = std::move(words);
    }
    for (LineGuest* guest : loop.guests) guest->textSentFor(send.text.view(), send.source);
  }
  Drawings drawings;
  drawChanges(drawings, loop.core, actions.redraw);
  paint(loop.console, drawings);
  tell(loop, actions);
  if (actions.trackingChanged) {
    const Tracking& tracking = loop.core.tracking();
    for (LineGuest* guest : loop.guests) {
      guest->trackingChanged(tracking.on(), static_cast<double>(tracking.offset()));
    }
  }
}

// Serves the guests; what they have to tell goes out as lines without a screen.
void serveGuests(Loop& loop) {
  for (LineGuest* guest : loop.guests) {
    guest->serve();
    for (const std::string& notice : guest->takeNotices()) {
      if (loop.statusLine) loop.statusLine(notice);
    }
  }
}

// Takes a waiting key, if one waits, and does what it asks; false when it ends the run.
bool takeKey(Loop& loop) {
  const Text key = loop.console.pollKey();
  if (key.empty()) return true;
  const Actions actions = loop.core.key(key);
  if (actions.end) {
    loop.console.clearScreen();
    return false;
  }
  carryOut(loop, actions);
  return true;
}

// The guests' lines brought up to date, when they were last read kGuestLook or more ago.
void showGuestLines(Loop& loop, Clock::time_point now) {
  if (loop.guests.empty() || now - loop.guestsLookedAt < kGuestLook) return;
  loop.guestsLookedAt = now;
  Drawings drawings;
  for (std::size_t guest = 0; guest < loop.guests.size() && guest < kGuestRows; ++guest) {
    drawGuestLine(drawings, guest, Text(loop.guests[guest]->screenLine()));
  }
  paint(loop.console, drawings);
}

// One character from the radio, or nothing when a key ends the run. The wait for it sleeps until
// a character comes, a key is typed, a guest's descriptor is readable or the core wants the time
// (a silent second by the line's clock, the pace): a key is taken and handled at once (one per
// look), the guests are served. Between replies, under a pace, it also ends when queries that
// waited for the pace are due: then the text is empty.
std::optional<Text> receiveWatching(Loop& loop, bool betweenReplies) {
  const int keys = loop.console.keysWaitingFd();
  const std::span<const int> keyFds(&keys, keys >= 0 ? 1 : 0);
  std::span<const int> wakeFds = keyFds;
  std::vector<int> withGuests;  // the keys and the guests' descriptors
  for (;;) {
    if (!loop.guests.empty()) {
      withGuests.assign(keyFds.begin(), keyFds.end());
      for (const LineGuest* guest : loop.guests) {
        const std::span<const int> fds = guest->wakeFds();
        withGuests.insert(withGuests.end(), fds.begin(), fds.end());
      }
      wakeFds = withGuests;
    }
    bool keyerGone = false;
    for (const LineGuest* guest : loop.guests) keyerGone = keyerGone || guest->keyerGone();
    carryOut(loop, loop.core.keyerGone(keyerGone));
    const auto now = loop.line.now();
    const Actions woke = loop.core.wake(now, betweenReplies);
    carryOut(loop, woke);
    showGuestLines(loop, now);
    if (woke.pacedQueriesDue || woke.partialReplyDropped) return Text();
    Clock::time_point wakeAt = woke.wakeBy.value_or(now);
    if (!loop.guests.empty()) wakeAt = std::min(wakeAt, loop.guestsLookedAt + kGuestLook);
    for (const LineGuest* guest : loop.guests) {
      const std::optional<Clock::time_point> by = guest->wakeBy();
      if (by && *by < wakeAt) wakeAt = std::max(*by, now);
    }
    loop.console.flush();  // the screen is up to date whenever the tracker may wait
    Text received = loop.line.receiveCharOrWake(wakeFds, wakeAt);
    if (!received.empty()) {
      loop.core.heard(loop.line.now());
      return received;
    }
    if (!takeKey(loop)) return std::nullopt;
    serveGuests(loop);
  }
}

// Collects texts ending in ";" until one ends the turn (a reply of at least four characters,
// which the core takes), looking at the keyboard while it waits, after every received character
// and once after each text; false when a key ends the run. It also returns, true, when before a
// reply has begun queries that waited for the pace are due, and when a silent second drops a
// reply begun. Characters without a ";" beyond the longest reply are dropped as garbage. Once its
// first character tells how long a reply is, the line is told how many more are on their way, so
// that it can take them in together instead of waking for each; and when a reply ends, how long the
// next is (the core's query book knows).
bool collectReply(Loop& loop) {
  static const Text end = ";";
  // The guests hear of every text taken in, the start of one the end of the run cuts off too.
  const auto received = [&loop](const Text& text) {
    if (text.empty()) return;
    for (LineGuest* guest : loop.guests) guest->textReceived(text.view());
  };
  for (;;) {
    Text reply;
    while (reply.empty() || !(rightText(reply, 1) == end)) {
      std::optional<Text> more = receiveWatching(loop, reply.empty());
      if (!more) {
        received(reply);
        return false;
      }
      if (more->empty()) {
        received(reply);  // a reply begun before a silent second, dropped
        return true;
      }
      reply = joinText(std::move(reply), *more);
      const auto length = static_cast<std::size_t>(textLength(reply));
      if (const std::size_t garbage = loop.core.garbageAhead(length)) {
        received(midText(reply, 1, static_cast<std::int16_t>(garbage)));
        reply = rightText(reply, static_cast<std::int16_t>(length - garbage));
      }
      if (textLength(reply) == 1) {
        const std::size_t length = kenwood::replyLength(static_cast<char>(reply.at(1)));
        if (length > 1) loop.line.expectChars(length - 1);
      }
      if (!takeKey(loop)) {
        received(reply);
        return false;
      }
    }
    received(reply);
    loop.line.expectChars(loop.core.replyEnded(reply).nextReplyLength, true);
    if (!takeKey(loop)) return false;
    const Actions taken = loop.core.takeReply(reply);
    if (taken.echoes) {
      DeviceFailure failure;
      failure.kind = DeviceFailure::Kind::echoes;
      failure.device = loop.core.setup().device;
      throw RunError(kDeviceIoError, std::move(failure));
    }
    carryOut(loop, taken);
    if (taken.guestsTakeReply) {
      for (LineGuest* guest : loop.guests) guest->takeReply(reply.view());
    }
    if (taken.turnEnds) return true;
  }
}

// Between turns, after a reply is taken and before the next queries: the guests are served, and
// the first of them in turn with commands waiting has them sent.
void shareLine(Loop& loop) {
  serveGuests(loop);
  const std::size_t count = loop.guests.size();
  for (std::size_t asked = 0; asked < count; ++asked) {
    const std::size_t index = (loop.guestTurn + asked) % count;
    LineGuest& guest = *loop.guests[index];
    const std::string commands = guest.nextRadioCommands();
    if (commands.empty()) continue;
    loop.guestTurn = (index + 1) % count;
    carryOut(loop, loop.core.guestCommands(commands, guest.commandsSource(), loop.line.now()));
    guest.radioCommandsSent(loop.core.book().inFlight());
    return;
  }
}

// Runs until a key ends the run.
void pollLoop(Loop& loop) {
  loop.guestsLookedAt = loop.line.now();
  for (;;) {
    carryOut(loop, loop.core.turnBegins());
    if (!loop.guests.empty()) shareLine(loop);
    carryOut(loop, loop.core.queriesDue(loop.line.now()));
    if (!collectReply(loop)) return;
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
void unkeyTransmitter(Loop& loop, const Ending& ending) {
  if (!loop.core.transmitterKeyed() || lineFailed(ending)) return;
  try {
    carryOut(loop, loop.core.unkeyTransmitter());
  } catch (const RunError&) {
    // The line refused it after all: the run ends as it was ending.
  }
}

// The radio's own auto-information setting is put back before the line closes, when push switched
// it on.
void restoreAutoInfo(Loop& loop, const Ending& ending) {
  if (!loop.core.autoInfo().switchedOn() || lineFailed(ending)) return;
  try {
    carryOut(loop, loop.core.restoreAutoInfo());
  } catch (const RunError&) {
    // The line refused it after all: the run ends as it was ending.
  }
}

// Closes the line if open, gives the console back and returns `ending`: by default as Alt-X
// ends the run, with exit status 0.
Ending endProgram(Loop& loop, Ending ending = {}) {
  // A terminal that refuses the last of the screen ends the run in the error trap.
  if (!ending.byErrorTrap) loop.console.flush();
  if (loop.line.isOpen()) {
    unkeyTransmitter(loop, ending);
    restoreAutoInfo(loop, ending);
    // The replies to the queries in flight are let come and dropped before the line closes.
    const QueriesInFlight inFlight = loop.core.book().inFlight();
    const auto info = static_cast<std::size_t>(inFlight.info);
    const auto vfos = static_cast<std::size_t>(inFlight.vfoA + inFlight.vfoB);
    loop.line.closeLine(info + vfos, info * kenwood::kInfoLength + vfos * kenwood::kVfoLength);
  }
  loop.console.restoreConsole();
  return ending;
}

// Ends the run with exit status 1 and the failure, after one message on a cleared screen.
Ending errorTrap(Loop& loop, std::optional<RunError> failure) {
  loop.console.clearScreen();
  loop.console.writeLine(kErrorMessage);
  try {
    loop.console.flush();  // the message is up before the line drains
  } catch (const RunError&) {
    // The terminal refused it: the run ends with the failure that brought it here.
  }
  return endProgram(loop, Ending{1, true, std::move(failure)});
}

// The line's settings text: "com1:4800,N,8,2,DS8" at the usual speed.
Text lineSettings(unsigned speed) {
  return joinText(joinText("com1:", Text(std::to_string(speed))), ",N,8,2,DS8");
}

void startUp(Loop& loop) {
  paint(loop.console, titleAndHelp());
  loop.console.flush();  // the title stays up while the line waits for the radio
  loop.line.openLine(lineSettings(loop.core.setup().speed));
  if (loop.statusLine) loop.statusLine(loop.statusLines.started(loop.core));
  carryOut(loop, loop.core.start(loop.line.now()));
}

}  // namespace

unsigned usualSpeed() {
  return kUsualSpeed;
}

unsigned defaultPace(unsigned speed) {
  constexpr unsigned kFasterLinesPace = 20;
  return speed <= kUsualSpeed ? 0 : kFasterLinesPace;
}

Ending runTracker(Console& console, SerialLine& line, const TrackerSetup& setup) {
  console.clearScreen();
  // A turn's changes to the screen go out together, after the turn's commands to the radio.
  console.gatherWrites();
  Loop loop{console,
            line,
            TrackerCore(CoreSetup{setup.speed, setup.device, setup.pace, setup.txLimit, setup.push}),
            {setup.guests.begin(), setup.guests.end()},
            0,
            {},
            setup.statusLine,
            {},
            {}};
  // From here on every failure ends in the error trap.
  try {
    startUp(loop);
    if (setup.trackFromStart) carryOut(loop, loop.core.trackFromStart(setup.startOffset));
    pollLoop(loop);
    return endProgram(loop);
  } catch (const RunError& failure) {
    return errorTrap(loop, failure);
  } catch (const std::bad_alloc&) {
    return errorTrap(loop, RunError(kOutOfStringSpace));  // storage ran out
  } catch (const std::exception&) {
    return errorTrap(loop, std::nullopt);
  }
}

}  // namespace dorvane
