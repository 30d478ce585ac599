// SPDX-License-Identifier: GPL-3.0-or-later
// answerRequest: a request's row of the command table, and the answers in the default and the
// extended response protocol.
#include "rigctld/rigctl_answer.h"

#include <utility>

#include "rigctld/rigctl_commands.h"

namespace dorvane {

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
  return Outcome{Outcome::Kind::send, errorAnswer(request, kRigOk), std::move(commands), request};
}

bool needsView(const Request& request) {
  return request.op != Op::none && request.op != Op::malformed && request.command != nullptr &&
         request.command->needs == Needs::view;
}

Outcome answerRequest(const Request& request, const RadioView& view) {
  if (request.op == Op::none) return answerWith("");
  if (request.op == Op::malformed || request.command == nullptr) {
    return refused(request, kRigInvalid);
  }
  if (needsView(request) && !view.complete()) return Outcome{Outcome::Kind::wait, "", "", request};
  return request.command->handle(request, view);
}

}  // namespace dorvane
