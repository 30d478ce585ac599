// LineFaults: refusals and noise, each for a kind of command.
#include "line_faults.h"

#include "command_set.h"

namespace radio {

namespace {

bool matches(std::string_view kind, std::string_view command) {
  return kind == "any" || command.substr(0, 2) == kind;
}

}  // namespace

bool isCommandKind(std::string_view text) {
  if (text == "any") return true;
  return text.size() == 2 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'A' && text[1] <= 'Z';
}

void LineFaults::refuse(std::string kind, std::optional<std::uint64_t> count) {
  if (count && *count == 0) return;
  refusals_.push_back(Refusal{std::move(kind), count});
}

void LineFaults::addNoise(std::string kind, std::string bytes) {
  noises_.push_back(Noise{std::move(kind), std::move(bytes)});
}

bool LineFaults::takeRefusal(std::string_view command) {
  for (auto it = refusals_.begin(); it != refusals_.end(); ++it) {
    if (!matches(it->kind, command)) continue;
    if (it->left && --*it->left == 0) refusals_.erase(it);
    return true;
  }
  return false;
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

std::string respond(RadioState& state, LineFaults& faults, std::string_view command) {
  std::string reply = faults.takeRefusal(command) ? "?;" : answerCommand(state, command);
  if (reply.empty()) return reply;
  return faults.takeNoise(command) + reply;
}

}  // namespace radio
