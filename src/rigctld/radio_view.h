// RadioView: what the rigctl service knows of the radio: its copies of the latest IF, FA and FB
// replies, with the effect of the commands handed to the line since laid over them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kenwood/replies.h"
#include "tracker/line_guest.h"

namespace dorvane {

class RadioView {
 public:
  // Takes a reply the tracker has decoded. A well-formed IF reply ("IF", 35 characters, ";"
  // with 11 digits at 3 to 13), FA or FB reply ("FA"/"FB", 11 digits, ";") replaces the copy
  // of its kind, except for the characters a command has changed since its query was sent,
  // which keep what the command made them. Anything else is ignored.
  void takeReply(std::string_view reply);

  // Lays the effect of radio commands just handed to the line over the copies ("FA" or "FB" and
  // 11 digits, "FR" or "FT" and a digit, "MD" and a digit, "TX", "RX", each ending in ";"). The
  // replies to the queries in flight were asked for before these commands and do not undo them.
  void commandsSent(std::string_view commands, QueriesInFlight inFlight);

  // The IF, FA and FB copies are all at hand (a memory channel put on the display by a command
  // leaves the IF copy wanting until the radio reports it).
  bool complete() const;

  std::uint64_t vfoA() const;              // hertz
  std::uint64_t vfoB() const;              // hertz
  std::uint64_t displayFrequency() const;  // of what is on the display, hertz
  char function() const;                   // IF character 31: '0' VFO A, '1' VFO B, '2' memory
  char modeDigit() const;                  // IF character 30
  bool split() const;                      // IF character 33 is "1"
  bool transmitting() const;               // IF character 29 is "1"

 private:
  static constexpr std::size_t kLongest = kenwood::kInfoLength;
  // One copy: the reply, and for each of its characters how many replies asked for before the
  // command that set it are still to come (0: the next reply's character counts).
  struct Copy {
    std::string reply;
    bool known = false;
    int unknownFor = 0;  // replies to pass over before the copy is known again
    std::array<int, kLongest> held{};
  };
  static void take(Copy& copy, std::string_view reply);
  static void set(Copy& copy, std::size_t position, std::string_view characters, int inFlight);

  Copy info_;
  Copy vfoA_;
  Copy vfoB_;
};

}  // namespace dorvane
