// SPDX-License-Identifier: GPL-3.0-or-later
// LineFaults: refusals and noise, each for a kind of command.
#include "line_faults.h"

#include <algorithm>

#include "command_set.h"

namespace radio {

namespace {

// Compares only the first two characters, so a kind takes queries and set commands alike: "FA"
// matches both "FA;" and "FA00014000000;".
bool matches(std::string_view kind, std::string_view command) {
  return kind == "any" || command.substr(0, 2) == kind;
}

}  // namespace

bool isCommandKind(std::string_view text) {
  if (text == "any") return true;
  return text.size() == 2 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'A' && text[1] <= 'Z';
}

void LineFaults::refuse(std::string kind, std::optional<std::uint64_t> count) {
  // takeCounted lowers a count before comparing it with 0, so a stored 0 would wrap round and go
  // on almost without end.
  if (count && *count == 0) return;
  refusals_.push_back(Counted{std::move(kind), count});
}

void LineFaults::addNoise(std::string kind, std::string bytes) {
  noises_.push_back(Noise{std::move(kind), std::move(bytes)});
}

void LineFaults::addGarble(std::string kind, std::size_t position, std::string bytes) {
  garbles_.push_back(Noise{std::move(kind), std::move(bytes), position});
}

void LineFaults::sendTwice(std::string kind, std::optional<std::uint64_t> count) {
  if (count && *count == 0) return;
  doubles_.push_back(Counted{std::move(kind), count});
}

void LineFaults::addCut(std::string kind, std::size_t length) {
  cuts_.push_back(Cut{std::move(kind), length});
}

// Only the first matching entry is charged, so counts of the same kind run out one after the
// other. An entry without a count is never removed and keeps later ones of its kind from being
// reached.
bool LineFaults::takeCounted(std::vector<Counted>& counts, std::string_view command) {
  for (auto it = counts.begin(); it != counts.end(); ++it) {
    if (!matches(it->kind, command)) continue;
    // Erasing makes `it` invalid, which is harmless only because the function returns straight
    // after.
    if (it->left && --*it->left == 0) counts.erase(it);
    return true;
  }
  return false;
}

bool LineFaults::takeRefusal(std::string_view command) {
  return takeCounted(refusals_, command);
}

bool LineFaults::takeDouble(std::string_view command) {
  return takeCounted(doubles_, command);
}

void LineFaults::takeGarble(std::string_view command, std::string& reply) {
  for (auto it = garbles_.begin(); it != garbles_.end(); ++it) {
    if (!matches(it->kind, command)) continue;
    // Position 3 with "xx" turns "FA00014000000;" into "FAxx014000000;". A position past the end
    // is brought back to the end, where replace appends, and bytes running over the end lengthen
    // the reply.
    std::size_t at = std::min(it->position - 1, reply.size());
    reply.replace(at, it->bytes.size(), it->bytes);
    garbles_.erase(it);
    return;
  }
}

std::optional<std::size_t> LineFaults::takeCut(std::string_view command) {
  for (auto it = cuts_.begin(); it != cuts_.end(); ++it) {
    if (!matches(it->kind, command)) continue;
    std::size_t length = it->length;
    cuts_.erase(it);
    return length;
  }
  return std::nullopt;
}

std::string LineFaults::takeNoise(std::string_view command) {
  for (auto it = noises_.begin(); it != noises_.end(); ++it) {
    if (!matches(it->kind, command)) continue;
    std::string bytes = std::move(it->bytes);
    noises_.erase(it);
    return bytes;
  }
  return "";
}

Response respond(RadioState& state, LineFaults& faults, std::string_view command) {
  // The refusal is asked first so that a refused command never reaches `state`. Its "?;" then goes
  // through the other faults like any reply.
  std::string reply = faults.takeRefusal(command) ? "?;" : answerCommand(state, command);
  if (reply.empty()) return {};
  faults.takeGarble(command, reply);
  Response response{faults.takeNoise(command) + reply};
  // Doubling comes before the cut, so a cut may fall in the second copy: "ID009;" doubled and cut
  // to 8 leaves "ID009;ID".
  if (faults.takeDouble(command)) response.bytes += response.bytes;
  // takeCut removes the cut even when the reply is too short for it; then nothing is cut and no
  // power cycle follows.
  if (auto length = faults.takeCut(command); length && *length < response.bytes.size()) {
    response.bytes.resize(*length);
    response.powerCycle = true;
  }
  return response;
}

}  // namespace radio
