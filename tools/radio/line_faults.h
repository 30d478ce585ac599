// SPDX-License-Identifier: GPL-3.0-or-later
// LineFaults: what the control input asks the radio to get wrong, as real radios and lines do:
// commands refused with "?;", noise ahead of a reply or in place of some of its characters,
// replies sent twice, and a reply cut short by a power cycle.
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
  // Puts `bytes` in place of the characters of the next reply to a command of `kind` from its
  // `position`th (1 for the first) on; past the reply's end they go after it.
  void addGarble(std::string kind, std::size_t position, std::string bytes);
  // Sends the next `count` replies to commands of `kind` (every one while `count` is unset)
  // twice, one just after the other.
  void sendTwice(std::string kind, std::optional<std::uint64_t> count);
  // Ends every doubling.
  void clearDoubles() { doubles_.clear(); }
  // Cuts the next reply to a command of `kind` after its first `length` characters, where the
  // radio is switched off and on again.
  void addCut(std::string kind, std::size_t length);

  // Whether `command` is refused; the first refusal that takes it counts it.
  bool takeRefusal(std::string_view command);
  // The noise for the reply to `command`, taken off the list; "" when there is none.
  std::string takeNoise(std::string_view command);
  // Puts the first garble for `command` into `reply` and takes it off the list.
  void takeGarble(std::string_view command, std::string& reply);
  // Whether the reply to `command` goes twice; the first doubling that takes it counts it.
  bool takeDouble(std::string_view command);
  // The length the reply to `command` is cut to, taken off the list.
  std::optional<std::size_t> takeCut(std::string_view command);

 private:
  // Commands of a kind, so many more of them (all while `left` is unset).
  struct Counted {
    std::string kind;
    std::optional<std::uint64_t> left;
  };
  struct Noise {
    std::string kind;
    std::string bytes;
    std::size_t position = 0;  // of a garble: the first character it replaces, from 1
  };
  struct Cut {
    std::string kind;
    std::size_t length;
  };
  // Whether one of `counts` takes `command`; the first that does counts it.
  static bool takeCounted(std::vector<Counted>& counts, std::string_view command);

  std::vector<Counted> refusals_;
  std::vector<Noise> noises_;
  std::vector<Noise> garbles_;
  std::vector<Counted> doubles_;
  std::vector<Cut> cuts_;
};

// What the radio sends for one command.
struct Response {
  std::string bytes;        // "" for nothing
  bool powerCycle = false;  // the radio is switched off and on again when `bytes` have gone
};

// Carries out `command` as answerCommand does, unless a refusal takes it: then the command does
// nothing and is answered "?;". A garble for it goes into the reply, noise ahead of it, and the
// whole goes twice when doubled, then is cut when a cut takes it; a command with no reply keeps
// its faults for a later one.
Response respond(RadioState& state, LineFaults& faults, std::string_view command);

}  // namespace radio
