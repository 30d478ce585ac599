// SPDX-License-Identifier: GPL-3.0-or-later
// SetOnLine: a client's set handed to the line, followed until the radio shows what became of
// it. It is shown when a reply the view takes shows its effect (RadioView::shows). The replies
// of the tracker's queries in flight when it went out were asked for before it; of those of the
// kind that carries what was set (kenwood::carryingReply) asked for after it, the second full
// one (one the view takes) that still does not show it refuses it: the radio did not take it.
// Keying and unkeying are shown by the first such reply, whatever it shows. The radio's refusal
// "?;" in the set's place, after the replies asked for before it, refuses it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "kenwood/replies.h"
#include "rigctld/radio_view.h"
#include "tracker/line_guest.h"

namespace dorvane {

class SetOnLine {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  enum class Verdict {
    pending,  // nothing yet shows what became of it
    shown,    // the radio shows it took it
    refused,  // the radio refused it
  };

  // The set of `client`, its radio commands, the tracker's queries in flight when they went out,
  // and when its time runs out.
  SetOnLine(std::uint64_t client, std::string commands, QueriesInFlight before, TimePoint deadline);

  std::uint64_t client() const { return client_; }
  TimePoint deadline() const { return deadline_; }

  // The radio refused a command: the set, or a query sent ahead of it.
  Verdict refusal();
  // A reply of `kind` came, and the view has taken it (`taken`) or not.
  Verdict reply(kenwood::ReplyKind kind, bool taken, const RadioView& view);

 private:
  std::uint64_t client_;
  std::string commands_;
  kenwood::ReplyKind carrier_;
  QueriesInFlight before_;  // replies asked for before the set
  QueriesInFlight since_;   // replies come since it went out
  int refusedAhead_ = 0;    // refusals that stood in the place of a reply asked for before it
  int fullAfter_ = 0;       // replies of the carrying kind asked for after it, taken by the view
  TimePoint deadline_;
  bool keying_;  // the set is "TX;" or "RX;"
};

}  // namespace dorvane
