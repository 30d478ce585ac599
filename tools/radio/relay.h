// SPDX-License-Identifier: GPL-3.0-or-later
// Relay: dorvane-radio --relay DEVICE. Stands between dorvane and a real radio: dorvane opens the
// relay's pseudo-terminal as it would the radio's, every byte passes unchanged both ways, and
// what passes is written, timestamped, to the trace (the --log file): one line per message
// (up to its ";"), or per run of bytes followed by a pause, with the time of its first byte.
#pragma once

#include <string>
#include <string_view>

#include "control_input.h"
#include "devices/serial/termios_device.h"
#include "pty_link.h"
#include "radio_log.h"
#include "radio_options.h"

namespace radio {

class Relay {
 public:
  // Opens the pty (with its --link), the trace, and the radio's serial device in raw 8N2 mode at
  // --baud with DTR and RTS raised, for this program's use alone. Raises std::runtime_error.
  explicit Relay(const RadioOptions& options);
  // Gives the radio's device its settings back.
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  const std::string& slavePath() const { return link_.slavePath(); }

  // Passes bytes until SIGTERM, SIGINT or SIGHUP, the control command "quit", or the end of
  // standard input when that ends the radio (as for the simulated radio); returns 0 then.
  // Raises std::runtime_error when the radio's device fails or goes away.
  int run();

 private:
  // Bytes taken in for the trace, not yet written as a line of it.
  struct Piece {
    const char* tag;
    std::string bytes;
    Clock::time_point firstAt;
    Clock::time_point lastAt;
  };
  void trace(Piece& piece, Piece& other, std::string_view bytes, Clock::time_point now);
  void flush(Piece& piece);
  void fromDorvane();
  void fromRadio();
  void toRadio();
  void toDorvane();
  void readControl();

  RadioOptions options_;
  PtyLink link_;
  RadioLog trace_;
  dorvane::TermiosDevice device_;
  int fd_;
  std::string forRadio_;    // taken from dorvane, not yet written to the radio
  std::string forDorvane_;  // taken from the radio, not yet written to dorvane
  Piece toRadioPiece_{"to-radio", {}, {}, {}};
  Piece fromRadioPiece_{"from-radio", {}, {}, {}};
  ControlInput control_;
  bool endOnInputEnd_ = false;
  bool quit_ = false;
};

}  // namespace radio
