// SPDX-License-Identifier: GPL-3.0-or-later
// answerRequest: what the rigctl service does with one request: answer it from the radio view,
// or build the radio's own commands for it and the answer to give once they are on the line;
// and the forms the answers take in the default and the extended response protocol.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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
  std::string radioCommands;  // well-formed commands of FA, FB, FR, FT, MD, DA, TX, RX only
  Request request;            // what was asked, for an error answer given later
};

// The outcome of one request: the handler of its command's row, once the view holds what the
// row needs. Never fails: a request that cannot be served is answered with the protocol's error
// reply ("RPRT -1", "RPRT -11").
Outcome answerRequest(const Request& request, const RadioView& view);

// Whether the answer to the request, or the commands for it, are read from the radio's reports.
bool needsView(const Request& request);

// The answer to a request that failed with `error`: "RPRT " and the number, after the echo of the
// request in the extended protocol.
std::string errorAnswer(const Request& request, int error);

// The error reply for a line that is too long: "RPRT -1\n".
std::string invalidLineAnswer();

// One value of a read, with its key for the extended protocol.
struct AnswerValue {
  std::string_view key;
  std::string text;
};

// The answer to a read: each value on a line of its own; in the extended protocol the echo of
// the request, each value after its key, and "RPRT 0", each record ending in the separator.
std::string readAnswer(const Request& request, const std::vector<AnswerValue>& values);

// The echo of the request in the extended protocol: its long name, ":", and its arguments.
std::string echo(const Request& request);

// "RPRT " and the number, "\n".
std::string report(int error);

// Outcomes the command handlers give: `answer` at once; the error answer at once; the commands
// for the line and "RPRT 0" once they are shown (at once when there are no commands).
Outcome answerWith(std::string answer);
Outcome refused(const Request& request, int error);
Outcome sendThen(const Request& request, std::string commands);
// The view lacks a report the answer needs: the request is asked again when the radio has sent
// more.
Outcome waitForRadio(const Request& request);

}  // namespace dorvane
