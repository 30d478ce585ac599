// SPDX-License-Identifier: GPL-3.0-or-later
// The radio's command set. To add a command, write a handler and add it to kCommands.
#include "command_set.h"

#include <array>
#include <optional>

#include "kenwood/replies.h"

namespace radio {

namespace {

const std::string kRejected = "?;";

bool allDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A single digit from `low` to `high`, or -1.
int digitParameter(std::string_view params, int low, int high) {
  if (params.size() != 1 || !allDigits(params)) return -1;
  int value = params[0] - '0';
  return value >= low && value <= high ? value : -1;
}

std::string autoInformation(RadioState& state, std::string_view params) {
  if (params.empty()) return "AI" + std::to_string(state.autoInfo) + ";";
  int value = digitParameter(params, 0, 3);
  if (value < 0) return kRejected;
  state.autoInfo = value;
  return "";
}

std::string information(RadioState& state, std::string_view params) {
  return params.empty() ? infoReply(state) : kRejected;
}

std::string vfoFrequency(std::uint64_t& vfo, char letter, std::string_view params) {
  if (params.empty()) return vfoReply(letter, vfo);
  const std::optional<std::uint64_t> hz = dorvane::kenwood::readFrequency(params);
  if (!hz) return kRejected;
  vfo = *hz;
  return "";
}

std::string vfoAFrequency(RadioState& state, std::string_view params) {
  return vfoFrequency(state.vfoA, 'A', params);
}

std::string vfoBFrequency(RadioState& state, std::string_view params) {
  return vfoFrequency(state.vfoB, 'B', params);
}

// FR picks what the radio receives on and, as on the real set, makes transmit follow it.
std::string receiveVfo(RadioState& state, std::string_view params) {
  if (params.empty()) return "FR" + std::to_string(state.receiveVfo) + ";";
  int value = digitParameter(params, 0, 2);
  if (value < 0) return kRejected;
  state.receiveVfo = value;
  state.transmitVfo = value;
  return "";
}

// FT picks the transmit VFO alone; split is on while it differs from the receive one.
std::string transmitVfo(RadioState& state, std::string_view params) {
  if (params.empty()) return "FT" + std::to_string(state.transmitVfo) + ";";
  int value = digitParameter(params, 0, 2);
  if (value < 0) return kRejected;
  state.transmitVfo = value;
  return "";
}

// ID names the model: 009, the TS-850S, whose command set this radio follows, unless told
// to answer as another.
std::string identification(RadioState& state, std::string_view params) {
  return params.empty() ? "ID" + state.id + ";" : kRejected;
}

// MD reports or sets the operating mode by its digit (there is no 0 or 8), and on the radios that
// have them the data modes by their letters.
std::string operatingMode(RadioState& state, std::string_view params) {
  if (params.empty()) return std::string("MD") + state.mode + ";";
  if (params.size() != 1 || !state.takesMode(params[0])) return kRejected;
  state.mode = params[0];
  return "";
}

// DA reports or switches the data sub-mode, on the radios that have one; the others refuse it.
std::string dataMode(RadioState& state, std::string_view params) {
  if (!state.hasDataSwitch()) return kRejected;
  if (params.empty()) return state.dataMode ? "DA1;" : "DA0;";
  const int value = digitParameter(params, 0, 1);
  if (value < 0) return kRejected;
  state.dataMode = value == 1;
  return "";
}

// PS reports the power switch, which stands on while the radio answers at all; PS0 switches the
// radio off, PS1 leaves it on.
std::string powerSwitch(RadioState& state, std::string_view params) {
  if (params.empty()) return "PS1;";
  int value = digitParameter(params, 0, 1);
  if (value < 0) return kRejected;
  state.powered = value == 1;
  return "";
}

// FL reports the two IF filters, the 8.83 MHz one and the 455 kHz one; both stand on their
// SSB position, 002, and cannot be changed.
std::string filters(RadioState&, std::string_view params) {
  return params.empty() ? "FL002002;" : kRejected;
}

// TX and RX switch the transmitter on and off.
std::string transmit(RadioState& state, std::string_view params) {
  if (!params.empty()) return kRejected;
  state.transmitting = true;
  return "";
}

std::string receive(RadioState& state, std::string_view params) {
  if (!params.empty()) return kRejected;
  state.transmitting = false;
  return "";
}

struct Command {
  std::string_view name;
  std::string (*handler)(RadioState&, std::string_view params);
};

constexpr std::array kCommands{
    Command{"AI", autoInformation}, Command{"DA", dataMode},      Command{"FA", vfoAFrequency}, Command{"FB", vfoBFrequency},
    Command{"FL", filters},         Command{"FR", receiveVfo},    Command{"FT", transmitVfo},
    Command{"ID", identification},  Command{"IF", information},   Command{"MD", operatingMode},
    Command{"PS", powerSwitch},     Command{"RX", receive},       Command{"TX", transmit},
};

}  // namespace

std::string answerCommand(RadioState& state, std::string_view command) {
  if (command.size() < 3 || command.back() != ';') return kRejected;
  std::string_view name = command.substr(0, 2);
  std::string_view params = command.substr(2, command.size() - 3);
  for (const Command& entry : kCommands) {
    if (entry.name == name) return entry.handler(state, params);
  }
  return kRejected;
}

}  // namespace radio
