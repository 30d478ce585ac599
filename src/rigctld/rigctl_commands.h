// SPDX-License-Identifier: GPL-3.0-or-later
// The command table of the rigctl protocol: one row a command, with its short and long name, the
// number of its arguments, what it needs from the radio, and its handler.
#pragma once

#include <string_view>

#include "rigctld/radio_view.h"
#include "rigctld/rigctl_answer.h"
#include "rigctld/rigctl_request.h"

namespace dorvane {

// What a command needs from the radio before it is answered or turned into radio commands.
enum class Needs {
  nothing,  // answered, or sent, at once
  // Sent at once, but only the IF reply shows what became of it: refused as unavailable
  // ("RPRT -11") when the radio's IF cannot be read (RadioView::infoUnreadable). The PTT set is
  // not one: unkeying goes out whatever the radio shows, and its handler refuses keying.
  shownByInfo,
  // The VFO on the display, from the IF reply: VFO A when the radio's IF cannot be read. A read
  // also waits for the report of the VFO it reads (FA, FB, or the IF reply for a memory).
  vfoShown,
  // The IF reply's fields: unavailable when the radio's IF cannot be read. A read of a VFO's
  // frequency also waits for that VFO's report.
  info,
};

struct Command {
  char shortName;  // 0 when the command has only a long name
  std::string_view longName;
  Op op;
  int argCount;  // how many arguments it takes; -1 for a refused command, whose are not counted
  Needs needs;
  // The outcome of a well-formed request of the command, with the view holding what it needs.
  Outcome (*handle)(const Request& request, const RadioView& view);
};

// The row of a one-character command, or of a long name; nothing for another.
const Command* commandNamed(char shortName);
const Command* commandNamed(std::string_view longName);

}  // namespace dorvane
