// RadioView: what the rigctl service knows of the radio: its copies of the latest IF, FA and FB
// replies, with the effect of the commands handed to the line since laid over them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dorvane {

// How many of each query the tracker has sent that the radio has not yet answered.
struct QueriesInFlight {
  int info = 0;
  int vfoA = 0;
  int vfoB = 0;
};

class RadioView {
 public:
  // Takes a reply the tracker has decoded. A well-formed IF reply ("IF", 35 characters, ";"
  // with 11 digits at 3 to 13), FA or FB reply ("FA"/"FB", 11 digits, ";") replaces the copy
  // of its kind, unless it is one that was asked for before the latest command that changed
  // what it reports and disagrees with that command. Anything else is ignored.
  void takeReply(std::string_view reply);

  // Lays the effect of radio commands just handed to the line over the copies ("FA" or "FB" and
  // 11 digits, "FR" or "FT" and a digit, "MD" and a digit, "TX", "RX", each ending in ";"). The
  // replies to the queries in flight were asked for before these commands and are skipped
  // unless they already agree with them.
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
  // One copy: the reply, how many stale replies may still come, and which of its characters
  // commands have changed (positions counted from 0).
  struct Copy {
    std::string reply;
    bool known = false;
    int stale = 0;
    std::uint64_t changed = 0;  // bit n: character n was set by a command
  };
  void set(Copy& copy, std::size_t position, std::string_view characters, int inFlight);
  static bool agrees(const Copy& copy, std::string_view reply);

  Copy info_;
  Copy vfoA_;
  Copy vfoB_;
};

}  // namespace dorvane
