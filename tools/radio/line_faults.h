// LineFaults: what the control input asks the radio to get wrong, as real radios and lines do:
// commands refused with "?;" and noise ahead of a reply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "radio_state.h"

namespace radio {

// A kind of command: its two letters ("FA"), or "any".
bool isCommandKind(std::string_view text);

class LineFaults {
 public:
  // Refuses the next `count` commands of `kind` (every one while `count` is unset), in addition
  // to the refusals already set.
  void refuse(std::string kind, std::optional<std::uint64_t> count);
  // Ends every refusal.
  void clearRefusals() { refusals_.clear(); }
  // Puts `bytes` ahead of the next reply to a command of `kind`.
  void addNoise(std::string kind, std::string bytes);

  // Whether `command` is refused; the first refusal that takes it counts it.
  bool takeRefusal(std::string_view command);
  // The noise for the reply to `command`, taken off the list; "" when there is none.
  std::string takeNoise(std::string_view command);

 private:
  struct Refusal {
    std::string kind;
    std::optional<std::uint64_t> left;
  };
  struct Noise {
    std::string kind;
    std::string bytes;
  };
  std::vector<Refusal> refusals_;
  std::vector<Noise> noises_;
};

// Carries out `command` as answerCommand does, unless a refusal takes it: then the command does
// nothing and is answered "?;". Noise for it goes ahead of a reply; a command with no reply
// keeps its noise for a later one. Returns the bytes to send ("" for none).
std::string respond(RadioState& state, LineFaults& faults, std::string_view command);

}  // namespace radio
