// SPDX-License-Identifier: GPL-3.0-or-later
// Radio: the poll loop over the pty, standard input, the pacing deadlines and the sweep.
#include "radio.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <random>

#include "control.h"
#include "control_input.h"
#include "devices/serial/termios_speed.h"
#include "poll_wait.h"
#include "stop_signals.h"

namespace radio {

namespace {

// One loop carries bytes from the pty through inbox_, where they wait for their turn at line
// speed, into framer_ and on to respond(), and replies through outbox_ back to the pty. Each round
// of run() first does what the clock says is due, then sleeps until nextWake() or until a
// descriptor is ready. Control lines change the same state_ as commands from the line, so
// followPower runs after either to bring the queues in step with the power switch.
constexpr std::size_t kInboxLimit = 1 << 20;  // stop reading the pty beyond this backlog

std::uint64_t freshSeed() {
  std::random_device device;
  // Two 32-bit draws fill the upper and lower halves of the seed.
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

}  // namespace

Radio::Radio(const RadioOptions& options)
    : options_(options),
      state_(options.initial),
      link_(options.baud, options.echo),
      takePacer_(options.pacing ? LinePacer::charTime(options.baud) : Clock::duration::zero(),
                 Clock::duration::zero()),
      sendPacer_(options.pacing ? LinePacer::charTime(options.baud) : Clock::duration::zero(),
                 options.pacing ? LinePacer::charTime(options.baud) : Clock::duration::zero()),
      sweep_(options.seed ? *options.seed : freshSeed()),
      powered_(state_.powered) {
  if (!options.linkPath.empty()) link_.makeLink(options.linkPath);
  if (!options.logPath.empty()) log_.open(options.logPath);
  // The starting values count as already reported, so a radio started with auto-information on
  // sends nothing until one of them changes.
  reported_ = {state_.vfoA, state_.vfoB, infoReply(state_)};
}

void Radio::queue(std::string bytes, Clock::time_point readyAt, bool powerCycle) {
  outbox_.push_back(Outgoing{std::move(bytes), readyAt, 0, powerCycle});
}

bool Radio::speedsAgree() const {
  return !options_.strictSpeed || link_.lineSpeed() == dorvane::termiosSpeed(options_.baud);
}

// Bytes that reach a radio switched off, or at another speed than its own, are lost; the others
// carry whether the radio was silent when they came, so a command sent while it was silent
// stays unanswered however late it is taken in.
void Radio::receive(Clock::time_point now) {
  std::string bytes;
  link_.readAvailable(bytes);
  if (bytes.empty()) return;
  if (!state_.powered) {
    log_.record(now, "off", bytes);
    return;
  }
  if (!speedsAgree()) {
    log_.record(now, "garbled", bytes);
    return;
  }
  for (char c : bytes) inbox_.push_back(Arrival{static_cast<unsigned char>(c), now, state_.silent});
}

void Radio::takeIn(Clock::time_point now) {
  while (!inbox_.empty()) {
    Clock::time_point slot = takePacer_.nextSlot(inbox_.front().at);
    // The byte stays at the front until its slot comes; nextWake() works out the same slot and
    // ends the wait then.
    if (slot > now) return;
    takePacer_.take(slot);
    // Copied and popped before carryOut runs, because a command that switches the radio off
    // empties inbox_ and resets framer_.
    Arrival arrival = inbox_.front();
    inbox_.pop_front();
    auto command = framer_.take(arrival.byte);
    // One silent byte marks its whole command: if the F of "FA;" came while silent and the rest
    // after "talk", the command is still dropped. Bytes skipped between commands leave the mark
    // alone.
    if (command || framer_.inCommand()) heardSilent_ = heardSilent_ || arrival.silent;
    if (command) {
      bool dropped = heardSilent_ || state_.silent;
      heardSilent_ = false;
      carryOut(*command, dropped, now);
    }
  }
}

void Radio::carryOut(const std::string& command, bool dropped, Clock::time_point now) {
  ++state_.commandsReceived;
  if (dropped) {
    log_.record(now, "drop", command);
    return;
  }
  log_.record(now, "rx", command);
  Response response = respond(state_, faults_, command);
  if (!response.bytes.empty()) {
    queue(std::move(response.bytes), now + std::chrono::milliseconds(options_.delayMs),
          response.powerCycle);
  }
  // Comes after the queueing, so a command that switches the radio off also loses the reply just
  // queued for it.
  followPower(now);
}

// Switching off cuts short what is being sent and forgets what was on its way in; the VFOs,
// selections and settings stay as they were.
void Radio::followPower(Clock::time_point now) {
  if (state_.powered == powered_) return;
  powered_ = state_.powered;
  log_.record(now, "power", powered_ ? "on" : "off");
  if (!powered_ && state_.autoInfo == 1) state_.autoInfo = 0;  // AI1 is not kept over power-off
  if (!outbox_.empty() && outbox_.front().sent > 0) {
    const Outgoing& cut = outbox_.front();
    log_.record(now, "tx", std::string_view(cut.bytes).substr(0, cut.sent));
  }
  outbox_.clear();
  inbox_.clear();
  framer_ = CommandFramer{};
  heardSilent_ = false;
}

void Radio::sendDue(Clock::time_point now) {
  while (!outbox_.empty() && !sendBlocked_) {
    Outgoing& chunk = outbox_.front();
    // Count the characters whose time has come, then let the pty take what it can of them.
    LinePacer trial = sendPacer_;
    std::size_t due = 0;
    // Slots are tried on a copy of the pacer, since the pty may take fewer characters than are
    // due.
    while (chunk.sent + due < chunk.bytes.size()) {
      Clock::time_point slot = trial.nextSlot(chunk.readyAt);
      if (slot > now) break;
      trial.take(slot);
      ++due;
    }
    if (due == 0) return;
    // At another speed than the program's, what the radio sends never arrives as sent.
    std::size_t written =
        speedsAgree() ? link_.writeSome(std::string_view(chunk.bytes).substr(chunk.sent, due))
                      : due;
    // Only characters that were taken use up real slots: with 5 due and 3 written, the other 2 are
    // counted afresh on a later round.
    for (std::size_t i = 0; i < written; ++i) sendPacer_.take(sendPacer_.nextSlot(chunk.readyAt));
    chunk.sent += written;
    if (written < due) {
      sendBlocked_ = true;  // the pty is full: wait until it takes more
      return;
    }
    if (chunk.sent == chunk.bytes.size()) {
      log_.record(now, "tx", chunk.bytes);
      bool cycle = chunk.powerCycle;
      // Popped before followPower, which would otherwise find a chunk with sent above 0 at the
      // front and log it a second time. The flag is copied first because chunk refers into the
      // queue.
      outbox_.pop_front();
      if (cycle) {
        // Each change passes through followPower on its own; setting the flag off and on before
        // one call would look like no change, and nothing would be logged or cleared.
        state_.powered = false;
        followPower(now);
        state_.powered = true;
        followPower(now);
        return;
      }
    }
  }
}

bool Radio::changedSinceReport() const {
  return state_.vfoA != reported_.vfoA || state_.vfoB != reported_.vfoB ||
         infoReply(state_) != reported_.info;
}

// While auto-information is on, what changed goes out by itself: each changed answer (FA, FB,
// IF), or the IF answer alone on the older family. Changes wait, and merge, while the line is
// busy and for the interval after the latest report, as a radio's do while its knob turns.
void Radio::reportChanges(Clock::time_point now) {
  if (state_.autoInfo == 0 || state_.silent || !state_.powered ||
      state_.autoInfoFamily == AutoInfoFamily::none) {
    reported_ = {state_.vfoA, state_.vfoB, infoReply(state_)};
    return;
  }
  if (!outbox_.empty()) return;
  if (!changedSinceReport()) return;
  if (now < reportedAt_ + std::chrono::milliseconds(options_.autoInfoIntervalMs)) return;
  std::string info = infoReply(state_);
  if (state_.autoInfoFamily == AutoInfoFamily::changed) {
    if (state_.vfoA != reported_.vfoA) queue(vfoReply('A', state_.vfoA), now);
    if (state_.vfoB != reported_.vfoB) queue(vfoReply('B', state_.vfoB), now);
  }
  if (info != reported_.info) queue(info, now);
  reported_ = {state_.vfoA, state_.vfoB, std::move(info)};
  reportedAt_ = now;
}

void Radio::turnKnob(Clock::time_point now) {
  while (sweeping_ && state_.powered && sweep_.due() <= now)
    state_.vfoA = sweep_.step(now, state_.vfoA);
}

void Radio::runControlLine(const std::string& line, Clock::time_point now) {
  ControlOutcome outcome = runControl(line, state_, faults_);
  // Comes before the line's own bytes are queued, because a power change empties outbox_.
  followPower(now);
  if (!outcome.lineBytes.empty()) queue(outcome.lineBytes, now);
  if (outcome.delayMs) options_.delayMs = *outcome.delayMs;
  if (outcome.sweep) {
    // A second "sweep on" leaves the running sweep as it is instead of starting it again.
    if (*outcome.sweep && !sweeping_) sweep_.start(now, state_.vfoA);
    sweeping_ = *outcome.sweep;
  }
  if (outcome.quit) quit_ = true;
  writeAnswer(outcome.answer);
}

void Radio::readControl(Clock::time_point now) {
  for (const std::string& line : control_.read()) {
    if (quit_) return;
    runControlLine(line, now);
  }
  if (!control_.ended()) return;
  // A last line that ended without a newline is still carried out before the end of input may stop
  // the radio.
  if (std::string rest = control_.takeRest(); !rest.empty()) runControlLine(rest, now);
  if (endOnInputEnd_) quit_ = true;
}

Clock::time_point Radio::nextWake() const {
  Clock::time_point wake = Clock::time_point::max();
  if (!inbox_.empty()) wake = std::min(wake, takePacer_.nextSlot(inbox_.front().at));
  if (!outbox_.empty() && !sendBlocked_) {
    wake = std::min(wake, sendPacer_.nextSlot(outbox_.front().readyAt));
  }
  if (sweeping_ && state_.powered) wake = std::min(wake, sweep_.due());
  // A change held back by the interval between reports.
  if (state_.autoInfo != 0 && outbox_.empty() && changedSinceReport()) {
    wake = std::min(wake, reportedAt_ + std::chrono::milliseconds(options_.autoInfoIntervalMs));
  }
  return wake;
}

int Radio::run() {
  sigset_t waitMask = installStopSignals();
  endOnInputEnd_ = !options_.keep && inputEndMeansStop();
  if (options_.sweep) {
    sweeping_ = true;
    sweep_.start(Clock::now(), state_.vfoA);
  }
  while (!quit_ && stopSignal == 0) {
    Clock::time_point now = Clock::now();
    // The order lets one round do everything: commands and knob steps change state_, reportChanges
    // queues what differs, and sendDue sends what has come due.
    takeIn(now);
    turnKnob(now);
    reportChanges(now);
    sendDue(now);

    pollfd fds[2];
    nfds_t count = 0;
    short lineEvents = 0;
    if (inbox_.size() < kInboxLimit) lineEvents |= POLLIN;
    if (sendBlocked_) lineEvents |= POLLOUT;
    fds[count++] = pollfd{link_.masterFd(), lineEvents, 0};
    if (control_.open()) fds[count++] = pollfd{STDIN_FILENO, POLLIN, 0};
    // After a signal the loop goes back to its condition, which looks at stopSignal; the
    // descriptors' results are not used.
    if (pollUntil(fds, count, nextWake(), waitMask) < 0) continue;
    now = Clock::now();
    if (fds[0].revents & POLLOUT) sendBlocked_ = false;
    if (fds[0].revents & POLLIN) receive(now);
    // A pipe whose writer has gone can report POLLHUP without POLLIN, and the end of input is
    // noticed only by reading.
    if (count > 1 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) readControl(now);
    // A closed standard input would end every wait at once, so it is taken out of the set.
    if (count > 1 && (fds[1].revents & POLLNVAL)) control_.close();
  }
  link_.removeLink();
  return 0;
}

}  // namespace radio
