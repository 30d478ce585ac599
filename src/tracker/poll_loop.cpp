// Start-up, the poll loop, the error trap and the end of the program.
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
#include "devices/text/number.h"
#include "kenwood/replies.h"
#include "rigctld/rigctl_server.h"
#include "tracker/key_commands.h"
#include "tracker/queries.h"
#include "tracker/reply_decoder.h"
#include "tracker/tracker_state.h"

namespace dorvane {

namespace {

const Text kTitle = "Wynbel's Kenwood Dorvane";
const Text kHelpLine = "Alt-X> eXit    Space Bar> B Tracks A    O's show communication activity";
const Text kRadioSetUp = "AI0;";
const Text kErrorMessage = "ERROR - Check COM port, IF-232, and Radio!";

const Text& mark(float pending) {
  static const Text idle = "o ";
  static const Text outstanding = "O ";
  return numberEquals(pending, 0) ? idle : outstanding;
}

void takeKey(Tracker& tracker) {
  const Text key = tracker.console.pollKey();
  if (!key.empty()) handleKey(tracker, key);
}

// How long the radio may send nothing before the outstanding queries go out again.
constexpr auto kSilence = std::chrono::seconds(1);

// One character from the radio. The wait for it sleeps until a character comes, a key is typed
// or the radio has been silent for a second: a key is taken and handled at once (one per look),
// and after the second every outstanding query goes out again. With the rigctl service the wait
// also ends for its clients, which are then served: their reads are answered at once, their
// sets wait for the next turn.
Text receiveWatching(Tracker& tracker) {
  using Clock = std::chrono::steady_clock;
  TrackerState& state = tracker.state;
  const int keys = tracker.console.keysWaitingFd();
  const std::span<const int> keyFds(&keys, keys >= 0 ? 1 : 0);
  std::span<const int> wakeFds = keyFds;
  std::vector<int> withClients;  // the keys and the rigctl service's descriptors
  for (;;) {
    if (tracker.rigctld != nullptr) {
      const std::vector<int>& clients = tracker.rigctld->wakeFds();
      withClients.assign(keyFds.begin(), keyFds.end());
      withClients.insert(withClients.end(), clients.begin(), clients.end());
      wakeFds = withClients;
    }
    const Clock::time_point now = Clock::now();
    if (now - state.heardAt >= kSilence) {
      sendAfterSilence(tracker);
      state.heardAt = now;
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(state.heardAt + kSilence - now).count();
    tracker.console.flush();  // the screen is up to date whenever the tracker may wait
    Text received = tracker.line.receiveCharOrWake(wakeFds, static_cast<int>(left));
    if (!received.empty()) {
      state.heardAt = Clock::now();
      heardRadio(state);
      return received;
    }
    takeKey(tracker);
    if (tracker.rigctld != nullptr) tracker.rigctld->serve();
  }
}

// Collects one reply of at least four characters ending in ";", looking at the keyboard while
// it waits, after every received character and once after each reply. Once its first character
// tells how long a reply is, the line is told how many more are on their way, so that it can
// take them in together instead of waking for each; and when a reply ends, how long the next
// in the turn of the queries is, which the radio sends right behind it.
Text collectReply(Tracker& tracker) {
  static const Text end = ";";
  for (;;) {
    Text reply;
    while (reply.empty() || !(rightText(reply, 1) == end)) {
      reply = joinText(std::move(reply), receiveWatching(tracker));
      if (textLength(reply) == 1) {
        const std::size_t length = kenwood::replyLength(static_cast<char>(reply.at(1)));
        if (length > 1) tracker.line.expectChars(length - 1);
      }
      takeKey(tracker);
    }
    tracker.line.expectChars(kenwood::nextReplyLength(kenwood::replyKind(reply.view())));
    takeKey(tracker);
    if (textLength(reply) >= 4) return reply;
  }
}

// Between turns, after a reply is decoded and before the next queries: the rigctl clients are
// served, and one client's set, if one waits, goes to the line.
void shareLine(Tracker& tracker) {
  RigctlServer& server = *tracker.rigctld;
  server.serve();
  const std::string commands = server.nextRadioCommands();
  if (commands.empty()) return;
  tracker.line.sendText(Text(commands));
  const TrackerState& state = tracker.state;
  server.radioCommandsSent({static_cast<int>(state.pendingIF), static_cast<int>(state.pendingFA),
                            static_cast<int>(state.pendingFB)});
}

[[noreturn]] void pollLoop(Tracker& tracker) {
  tracker.state.heardAt = std::chrono::steady_clock::now();
  for (;;) {
    showActivity(tracker);
    if (tracker.rigctld != nullptr) shareLine(tracker);
    sendDueQueries(tracker);
    const Text reply = collectReply(tracker);
    decodeReply(tracker, reply);
    if (tracker.rigctld != nullptr) tracker.rigctld->takeReply(reply.view());
  }
}

// Ends the run with exit status 1 and the failure, after one message on a cleared screen.
[[noreturn]] void errorTrap(Tracker& tracker, std::optional<RunError> failure) {
  tracker.console.clearScreen();
  tracker.console.writeLine(kErrorMessage);
  try {
    tracker.console.flush();  // the message is up before the line drains
  } catch (const RunError&) {
    // The terminal refused it: the run ends with the failure that brought it here.
  }
  endProgram(tracker, Ending{1, true, failure});
}

// The line's settings text: "com1:4800,N,8,2,DS8" at the usual speed.
Text lineSettings(unsigned speed) {
  return joinText(joinText("com1:", Text(std::to_string(speed))), ",N,8,2,DS8");
}

void startUp(Tracker& tracker, unsigned speed) {
  Console& console = tracker.console;
  console.moveCursor(6, 23);
  console.writeLine(kTitle);
  console.moveCursor(24, 1);
  console.writeLine(kHelpLine);
  fillSelectionNames(tracker.state);
  tracker.state.pendingIF = 0;
  tracker.state.pendingFA = 0;
  tracker.state.pendingFB = 0;
  console.flush();  // the title stays up while the line waits for the radio
  tracker.line.openLine(lineSettings(speed));
  tracker.line.sendText(kRadioSetUp);
}

}  // namespace

void showActivity(Tracker& tracker) {
  const TrackerState& state = tracker.state;
  tracker.console.moveCursor(3, 34);
  tracker.console.writeLine(
      joinText(joinText(mark(state.pendingIF), mark(state.pendingFA)), mark(state.pendingFB)));
}

void endProgram(Tracker& tracker, Ending ending) {
  // A terminal that refuses the last of the screen ends the run in the error trap.
  if (!ending.byErrorTrap) tracker.console.flush();
  if (tracker.line.isOpen()) tracker.line.closeLine();
  tracker.console.restoreConsole();
  throw ProgramEnd{std::move(ending)};
}

Ending runTracker(Console& console, SerialLine& line, unsigned speed, RigctlServer* rigctld) {
  console.clearScreen();
  // A turn's changes to the screen go out together, after the turn's commands to the radio.
  console.gatherWrites();
  Tracker tracker{console, line, TrackerState{}, rigctld};
  try {
    // From here on every failure ends in the error trap.
    try {
      startUp(tracker, speed);
      pollLoop(tracker);
    } catch (const RunError& failure) {
      errorTrap(tracker, failure);
    } catch (const std::bad_alloc&) {
      errorTrap(tracker, RunError(kOutOfStringSpace));  // storage ran out
    } catch (const std::exception&) {
      errorTrap(tracker, std::nullopt);
    }
  } catch (const ProgramEnd& end) {
    return end.ending;
  }
}

}  // namespace dorvane
