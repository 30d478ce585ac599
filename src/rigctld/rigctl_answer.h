// SPDX-License-Identifier: GPL-3.0-or-later
// answerRequest: what the rigctl service does with one request: answer it from the radio view,
// or build the radio's own commands for it and the answer to give once they are on the line.
#pragma once

#include <string>

#include "rigctld/radio_view.h"
#include "rigctld/rigctl_request.h"

namespace dorvane {

// The protocol's error numbers used here.
enum RigctlError : int {
  kRigOk = 0,
  kRigInvalid = -1,       // malformed command, bad argument or value out of range
  kRigTimedOut = -5,      // the radio did not show in time what became of it
  kRigRejected = -9,      // the radio refused the command
  kRigUnavailable = -11,  // a command this radio does not offer here
};

struct Outcome {
  enum class Kind {
    answer,  // give `answer` now
    send,    // hand `radioCommands` to the line, then give `answer`
    wait,    // the view lacks what the answer needs: ask again when the radio has reported
    close,   // give `answer`, then end the connection
  };
  Kind kind = Kind::answer;
  std::string answer;         // for send: the answer once the radio has shown it took them
  std::string radioCommands;  // well-formed commands of FA, FB, FR, FT, MD, TX, RX only
  Request request;            // what was asked, for an error answer given later
};

// The outcome of one request. Never fails: a request that cannot be served is answered with
// the protocol's error reply ("RPRT -1", "RPRT -11").
Outcome answerRequest(const Request& request, const RadioView& view);

// Whether the answer to a request of `op` (or the commands for it) is read from the view.
bool needsView(Op op);

// The answer to a request that failed with `error`: "RPRT " and the number, after the echo of the
// request in the extended protocol.
std::string errorAnswer(const Request& request, int error);

// The error reply for a line that is too long: "RPRT -1\n".
std::string invalidLineAnswer();

}  // namespace dorvane
