// SPDX-License-Identifier: GPL-3.0-or-later
// RadioOptions: the command line of dorvane-radio.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "radio_state.h"

namespace radio {

struct RadioOptions {
  RadioState initial;
  unsigned baud = 4800;
  bool pacing = true;
  bool strictSpeed = false;
  bool echo = false;  // the pty made with echo on, as a fresh one  // deaf and mute while the line
                      // is set to another speed than baud
  unsigned delayMs = 0;
  unsigned autoInfoIntervalMs = 20;  // reports of the knob's changes at most this often
  std::string linkPath;
  std::string logPath;
  std::string relayDevice;  // set: pass bytes between the pty and this device instead
  bool sweep = false;
  std::optional<std::uint64_t> seed;  // unset: a fresh one each run
  bool keep = false;
  bool help = false;
};

// A command line that cannot be read; its text says why.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the arguments after the program name. Raises UsageError.
RadioOptions parseOptions(int argc, const char* const* argv);

// The --help text: options, control commands and the end-of-input rule.
const char* usageText();

}  // namespace radio
