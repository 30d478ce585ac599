// SPDX-License-Identifier: GPL-3.0-or-later
// Radio: the simulated transceiver's one loop. It takes in characters from the pty at line
// speed, answers commands, sends at line speed, reads control lines from standard input,
// turns the knob when sweeping, and ends on a signal, "quit" or the end of its input.
#pragma once

#include <deque>
#include <string>

#include "command_framer.h"
#include "control_input.h"
#include "line_faults.h"
#include "line_pacer.h"
#include "pty_link.h"
#include "radio_log.h"
#include "radio_options.h"
#include "radio_state.h"
#include "sweep.h"

namespace radio {

class Radio {
 public:
  // Opens the pty, the link and the log. Raises std::runtime_error.
  explicit Radio(const RadioOptions& options);

  const std::string& slavePath() const { return link_.slavePath(); }

  // Runs until SIGTERM, SIGINT or SIGHUP, the control command "quit", or the end of standard
  // input when that ends the radio (see --help). Returns the exit status, 0 on every clean
  // ending. Raises std::runtime_error when the pty fails.
  int run();

 private:
  struct Arrival {
    unsigned char byte;
    Clock::time_point at;
    bool silent;  // the radio was silent when it came
  };
  struct Outgoing {
    std::string bytes;
    Clock::time_point readyAt;
    std::size_t sent = 0;
    bool powerCycle = false;  // switch off and on again once the bytes have gone
  };
  struct Reported {
    std::uint64_t vfoA = 0;
    std::uint64_t vfoB = 0;
    std::string info;
  };

  void receive(Clock::time_point now);
  void takeIn(Clock::time_point now);
  void carryOut(const std::string& command, bool dropped, Clock::time_point now);
  void followPower(Clock::time_point now);
  bool speedsAgree() const;
  void sendDue(Clock::time_point now);
  void readControl(Clock::time_point now);
  void runControlLine(const std::string& line, Clock::time_point now);
  void turnKnob(Clock::time_point now);
  void reportChanges(Clock::time_point now);
  bool changedSinceReport() const;
  void queue(std::string bytes, Clock::time_point readyAt, bool powerCycle = false);
  Clock::time_point nextWake() const;

  RadioOptions options_;
  RadioState state_;
  LineFaults faults_;
  PtyLink link_;
  RadioLog log_;
  CommandFramer framer_;
  LinePacer takePacer_;
  LinePacer sendPacer_;
  Sweep sweep_;
  bool sweeping_ = false;
  bool powered_;              // what the loop last saw of state_.powered
  bool heardSilent_ = false;  // a byte of the command being taken in came while silent
  std::deque<Arrival> inbox_;
  std::deque<Outgoing> outbox_;
  bool sendBlocked_ = false;
  Reported reported_;
  Clock::time_point reportedAt_;  // the latest report that went out of its own accord
  ControlInput control_;
  bool endOnInputEnd_ = false;
  bool quit_ = false;
};

}  // namespace radio
