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
  kRigInvalid = -1,      // malformed command, bad argument or value out of range
  kRigUnavailable = -11  // a command this radio does not offer here
};

struct Outcome {
  enum class Kind {
    answer,  // give `answer` now
    send,    // hand `radioCommands` to the line, then give `answer`
    wait,    // the view lacks what the answer needs: ask again when the radio has reported
    close,   // give `answer`, then end the connection
  };
  Kind kind = Kind::answer;
  std::string answer;
  std::string radioCommands;  // well-formed commands of FA, FB, FR, FT, MD, TX, RX only
};

// The outcome of one request. Never fails: a request that cannot be served is answered with
// the protocol's error reply ("RPRT -1", "RPRT -11").
Outcome answerRequest(const Request& request, const RadioView& view);

// The error reply for a line that is too long: "RPRT -1\n".
std::string invalidLineAnswer();

}  // namespace dorvane
