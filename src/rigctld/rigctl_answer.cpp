// SPDX-License-Identifier: GPL-3.0-or-later
// answerRequest: a request's row of the command table, and the answers in the default and the
// extended response protocol.
#include "rigctld/rigctl_answer.h"

#include <utility>

#include "rigctld/rigctl_commands.h"

namespace dorvane {

// Turns one parsed request into an Outcome, which the caller carries out; nothing is sent to the
// radio here. answerRequest finds the request's table row, checks that the view holds what the row
// needs, and only then calls its handler, which builds its outcome with the helpers below.
// readAnswer and errorAnswer choose the form by the request's separator: 0 means the default
// protocol.
std::string report(int error) {
  return "RPRT " + std::to_string(error) + "\n";
}

std::string echo(const Request& request) {
  std::string line = request.name + ":";
  for (const std::string& arg : request.args) line += " " + arg;
  return line;
}

std::string readAnswer(const Request& request, const std::vector<AnswerValue>& values) {
  std::string answer;
  if (request.separator == 0) {
    for (const AnswerValue& value : values) answer += value.text + "\n";
    return answer;
  }
  // With ';' as separator a frequency read gives "get_freq:;Frequency: 14074000;RPRT 0\n"; the
  // default form is "14074000\n" alone.
  answer = echo(request) + request.separator;
  for (const AnswerValue& value : values) {
    answer += std::string(value.key) + ": " + value.text + request.separator;
  }
  return answer + report(kRigOk);
}

std::string errorAnswer(const Request& request, int error) {
  if (request.separator == 0) return report(error);
  return echo(request) + request.separator + report(error);
}

std::string invalidLineAnswer() {
  return report(kRigInvalid);
}

Outcome answerWith(std::string answer) {
  return Outcome{Outcome::Kind::answer, std::move(answer), "", {}};
}

Outcome refused(const Request& request, int error) {
  return answerWith(errorAnswer(request, error));
}

Outcome sendThen(const Request& request, std::string commands) {
  if (commands.empty()) return answerWith(errorAnswer(request, kRigOk));
  // The success answer is written in advance; the request goes along so that an error answer can
  // still be made.
  return Outcome{Outcome::Kind::send, errorAnswer(request, kRigOk), std::move(commands), request};
}

Outcome waitForRadio(const Request& request) {
  return Outcome{Outcome::Kind::wait, "", "", request};
}

namespace {

// The row of a well-formed request of a command; nothing for another request.
const Command* commandOf(const Request& request) {
  if (request.op == Op::none || request.op == Op::malformed) return nullptr;
  return request.command;
}

}  // namespace

bool needsView(const Request& request) {
  const Command* command = commandOf(request);
  // shownByInfo is left out: its handlers run without waiting for an IF reply.
  return command != nullptr && (command->needs == Needs::vfoShown || command->needs == Needs::info);
}

Outcome answerRequest(const Request& request, const RadioView& view) {
  // Tested first, since commandOf gives null here too and the answer would become "RPRT -1".
  if (request.op == Op::none) return answerWith("");
  const Command* command = commandOf(request);
  if (command == nullptr) return refused(request, kRigInvalid);
  const bool info = view.has(kenwood::ReplyKind::info);
  switch (command->needs) {
    case Needs::nothing:
      break;
    case Needs::shownByInfo:
      if (view.infoUnreadable()) return refused(request, kRigUnavailable);
      break;
    case Needs::vfoShown:
      // Once IF replies prove unreadable the handler runs anyway, with function() at its default
      // '0', VFO A.
      if (!info && !view.infoUnreadable()) return waitForRadio(request);
      break;
    case Needs::info:
      // Must come before the wait: unreadable replies also leave info false, and the request would
      // wait for a report that cannot be read.
      if (view.infoUnreadable()) return refused(request, kRigUnavailable);
      if (!info) return waitForRadio(request);
      break;
  }
  return command->handle(request, view);
}

}  // namespace dorvane
