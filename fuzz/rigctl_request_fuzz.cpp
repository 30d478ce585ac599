// SPDX-License-Identifier: GPL-3.0-or-later
// parseRequest and answerRequest on arbitrary lines, against a radio view fed arbitrary replies
// and well-formed ones with arbitrary fields: nothing crashes; blanks and a "\r" at the end of a
// line change nothing; every argument is a non-empty run without blanks; only the served sets give
// radio commands, and those are well-formed FA, FB, FR, FT, MD, TX, RX or ID commands; every answer
// given ends in "\n".
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "rigctl_commands.h"
#include "rigctld/radio_view.h"
#include "rigctld/rigctl_answer.h"
#include "rigctld/rigctl_request.h"

using dorvane::fuzzing::fuzzCheck;
using dorvane::fuzzing::printable;

namespace {

// A reply of the radio's own shape, with the bytes the input gives at the places it chooses.
DORVANE_FUZZ_HARNESS std::string shapedReply(FuzzedDataProvider& input) {
  static const std::string kShapes[] = {"IF00014195000     +000000000020000000;", "FA00014195000;",
                                        "FB00014200000;"};
  std::string reply = kShapes[input.ConsumeIntegralInRange<int>(0, 2)];
  const int changes = input.ConsumeIntegralInRange<int>(0, 4);
  for (int i = 0; i < changes; ++i) {
    const auto at = input.ConsumeIntegralInRange<std::size_t>(2, reply.size() - 2);
    reply[at] = input.ConsumeIntegral<char>();
  }
  return reply;
}

// A set of the protocol, by its long name.
DORVANE_FUZZ_HARNESS bool isSet(const dorvane::Request& request) {
  return request.name.rfind("set_", 0) == 0;
}

DORVANE_FUZZ_HARNESS void checkRequest(const std::string& line, const dorvane::Request& request) {
  for (const std::string& arg : request.args) {
    fuzzCheck(!arg.empty() && arg.find_first_of(" \t") == std::string::npos,
              [&] { return "an argument with blanks or none from '" + printable(line) + "'"; });
  }
  if (line.find('\r') == std::string::npos) {
    const dorvane::Request padded = dorvane::parseRequest(line + " \t\r");
    fuzzCheck(padded.op == request.op && padded.args == request.args &&
                  padded.separator == request.separator && padded.name == request.name,
              [&] { return "blanks and a \\r at the end changed '" + printable(line) + "'"; });
  }
}

}  // namespace

extern "C" DORVANE_FUZZ_HARNESS int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                           std::size_t size) {
  using dorvane::Outcome;
  FuzzedDataProvider input(data, size);
  dorvane::RadioView view;
  while (input.remaining_bytes() > 0) {
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:
        view.takeReply(input.ConsumeRandomLengthString(48));
        break;
      case 1:
        view.takeReply(shapedReply(input));
        break;
      default: {
        const std::string line = input.ConsumeRandomLengthString(160);
        const dorvane::Request request = dorvane::parseRequest(line);
        checkRequest(line, request);
        const Outcome outcome = dorvane::answerRequest(request, view);
        if (outcome.kind == Outcome::Kind::send) {
          fuzzCheck(isSet(request),
                    [&] { return "'" + printable(line) + "' is no set, yet sends"; });
          fuzzCheck(dorvane::fuzzing::wellFormedRadioCommands(outcome.radioCommands), [&] {
            return "'" + printable(line) + "' sends '" + printable(outcome.radioCommands) + "'";
          });
        } else {
          fuzzCheck(outcome.radioCommands.empty(), [&] {
            return "'" + printable(line) + "' has commands yet does not send them";
          });
        }
        if (outcome.kind != Outcome::Kind::wait && !outcome.answer.empty()) {
          fuzzCheck(outcome.answer.back() == '\n', [&] {
            return "the answer to '" + printable(line) + "' does not end its line";
          });
        }
        break;
      }
    }
  }
  return 0;
}
