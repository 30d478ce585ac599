// SPDX-License-Identifier: GPL-3.0-or-later
// LineGuest: a party that shares the serial line with the tracker (the rigctl service, a log of
// the traffic). The tracker wakes for its descriptors, serves it, sends its commands between
// turns and tells it what went out and what came back.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tracker/core/query_book.h"

namespace dorvane {

// Every member has a default that does nothing, so a guest overrides only what it uses. No
// member may wait: the tracker calls them from its loop.
class LineGuest {
 public:
  virtual ~LineGuest() = default;

  // The descriptors whose readability asks for serve(). Valid until the next call of any other
  // member.
  virtual std::span<const int> wakeFds() const { return {}; }

  // Does whatever needs no serial line. Called when one of wakeFds() is readable or a key woke
  // the tracker, and between turns before the guest is asked for commands.
  virtual void serve() {}

  // A time by which the guest wants serve() called again though none of its descriptors has
  // become readable; nothing when it waits for none.
  virtual std::optional<std::chrono::steady_clock::time_point> wakeBy() const {
    return std::nullopt;
  }

  // The radio commands the guest wants sent before the next queries; "" when none. The tracker
  // asks its guests in turn between its turns and sends one guest's commands a turn.
  virtual std::string nextRadioCommands() { return {}; }

  // The commands nextRadioCommands last returned have been handed to the line, with the
  // tracker's queries then in flight (their replies were asked for before the commands).
  virtual void radioCommandsSent(QueriesInFlight /*inFlight*/) {}

  // A text the tracker has handed to the line: the set-up command, a query, a VFO B command, a
  // guest's commands. Texts come in the order they go out.
  virtual void textSent(std::string_view /*text*/) {}
  // The same, with who asked for the text: "" for the tracker's own, else the commandsSource()
  // of the guest whose commands these are. By default it is textSent(text).
  virtual void textSentFor(std::string_view text, std::string_view /*source*/) { textSent(text); }

  // Who asked for the commands nextRadioCommands last returned, as a log names it ("rigctl
  // client 2"); "" when the guest does not say.
  virtual std::string commandsSource() const { return {}; }

  // Every text the tracker has taken from the line, in the order it came: each reply, decoded or
  // not, each shorter text ending in ";" that it dropped, and the start of a reply that the end
  // of the run cut off.
  virtual void textReceived(std::string_view /*text*/) {}

  // A reply the tracker has collected: one of at least four characters ending in ";" that it
  // decoded, whatever its kind, or the radio's refusal "?;".
  virtual void takeReply(std::string_view /*reply*/) {}

  // Tracking was switched on or off, or its offset changed; `offset` is VFO A minus VFO B in
  // hertz, the one tracking keeps.
  virtual void trackingChanged(bool /*tracking*/, double /*offset*/) {}

  // A client of the guest keyed the transmitter and has gone, and nothing has unkeyed it since.
  // The transmitter stays keyed (the status screen says so) until a "RX;", the end of the run
  // or the transmit limit.
  virtual bool keyerGone() const { return false; }

  // A line for the status screen that tells the operator what the guest does with the radio;
  // "" for none. Read a few times a second; cut to the screen's width.
  virtual std::string screenLine() const { return {}; }

  // What the guest has had to tell the operator since it was last asked, a line each without a
  // line end (a client came or went); a run without a screen writes them out. Asked after every
  // serve().
  virtual std::vector<std::string> takeNotices() { return {}; }
};

}  // namespace dorvane
