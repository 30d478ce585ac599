// SPDX-License-Identifier: GPL-3.0-or-later
// answerRequest: reads from the radio view, sets as the radio's own commands, and the answers
// in the default and the extended response protocol.
#include "rigctld/rigctl_answer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "kenwood/commands.h"
#include "kenwood/replies.h"
#include "rigctld/dump_state.h"

namespace dorvane {

namespace {

using kenwood::kMaxFrequency;
// The normal passband the TS-850S model reports for every mode, in hertz.
constexpr const char* kPassband = "12000";

struct ModeName {
  char digit;
  std::string_view token;
};
constexpr std::array kModes{
    ModeName{'1', "LSB"}, ModeName{'2', "USB"},  ModeName{'3', "CW"},  ModeName{'4', "FM"},
    ModeName{'5', "AM"},  ModeName{'6', "RTTY"}, ModeName{'7', "CWR"}, ModeName{'9', "RTTYR"},
};

// One value of a read, with its key for the extended protocol.
struct Value {
  std::string_view key;
  std::string text;
};

std::string report(int error) {
  return "RPRT " + std::to_string(error) + "\n";
}

std::string echo(const Request& request) {
  std::string line = request.name + ":";
  for (const std::string& arg : request.args) line += " " + arg;
  return line;
}

std::string readAnswer(const Request& request, const std::vector<Value>& values) {
  std::string answer;
  if (request.separator == 0) {
    for (const Value& value : values) answer += value.text + "\n";
    return answer;
  }
  answer = echo(request) + request.separator;
  for (const Value& value : values) {
    answer += std::string(value.key) + ": " + value.text + request.separator;
  }
  return answer + report(kRigOk);
}

std::string setAnswer(const Request& request, int error) {
  if (request.separator == 0) return report(error);
  return echo(request) + request.separator + report(error);
}

Outcome answerWith(std::string answer) {
  return Outcome{Outcome::Kind::answer, answer, "", {}};
}

Outcome refused(const Request& request, int error) {
  return answerWith(setAnswer(request, error));
}

Outcome sendThen(const Request& request, std::string commands) {
  if (commands.empty()) return answerWith(setAnswer(request, kRigOk));
  return Outcome{Outcome::Kind::send, setAnswer(request, kRigOk), std::move(commands), request};
}

std::string modeToken(char digit) {
  for (const ModeName& mode : kModes) {
    if (mode.digit == digit) return std::string(mode.token);
  }
  return "None";
}

std::optional<char> modeDigit(std::string_view token) {
  for (const ModeName& mode : kModes) {
    if (mode.token == token) return mode.digit;
  }
  return std::nullopt;
}

std::string vfoToken(char function) {
  if (function == '1') return "VFOB";
  if (function == '2') return "MEM";
  return "VFOA";
}

// The VFO the radio transmits on while split is on: the other one, VFO A beside a memory.
char otherVfo(char function) {
  return function == '0' ? '1' : '0';
}

char transmitVfo(const RadioView& view) {
  return view.split() ? otherVfo(view.function()) : view.function();
}

std::uint64_t frequencyOf(const RadioView& view, char vfo) {
  if (vfo == '0') return view.vfoA();
  if (vfo == '1') return view.vfoB();
  return view.displayFrequency();
}

// A frequency in hertz as a client writes it: a decimal number, perhaps with a fraction (as
// "14074000.000000"), which is cut off, or an exponent ("7.074e6"). Nothing for anything else or
// for a value outside the receive range that \dump_state advertises.
std::optional<std::uint64_t> parseFrequency(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
  if (value < 0 || value >= static_cast<double>(kMaxFrequency) + 1) return std::nullopt;
  const auto hz = static_cast<std::uint64_t>(std::floor(value));
  if (hz < kLowestFrequency || hz > kHighestFrequency) return std::nullopt;
  return hz;
}

std::optional<long> parseInteger(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size() || text.size() - i > 9) return std::nullopt;
  long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

std::string frequencyCommand(char vfo, std::uint64_t hz) {
  return kenwood::vfoFrequency(vfo == '0' ? 'A' : 'B', hz);
}

// The VFO a client names in set_vfo and set_split_vfo; nothing for another token.
std::optional<char> namedVfo(const std::string& token) {
  if (token == "VFOA" || token == "Main") return '0';
  if (token == "VFOB" || token == "Sub") return '1';
  return std::nullopt;
}

Outcome setFrequency(const Request& request, const RadioView& view, bool split) {
  const auto hz = parseFrequency(request.args[0]);
  if (!hz) return refused(request, kRigInvalid);
  const char vfo = split ? otherVfo(view.function()) : view.function();
  if (vfo == '2') return refused(request, kRigInvalid);  // a memory channel is on the display
  return sendThen(request, frequencyCommand(vfo, *hz));
}

// The mode is one for both VFOs on these radios: set_split_mode sets it as set_mode does.
Outcome setMode(const Request& request) {
  const auto digit = modeDigit(request.args[0]);
  if (!digit || !parseInteger(request.args[1])) return refused(request, kRigInvalid);
  return sendThen(request, kenwood::modeCommand(*digit));
}

// FR sets the transmit VFO too on these radios: with split on, FT then puts transmit back on
// the other VFO, so split stays on. The command goes out even for what the view shows chosen:
// the radio is the judge.
Outcome setVfo(const Request& request, const RadioView& view) {
  const std::string& token = request.args[0];
  if (token == "currVFO" || token == "VFO") return sendThen(request, "");
  std::optional<char> vfo = namedVfo(token);
  if (token == "MEM") vfo = '2';
  if (!vfo) return refused(request, kRigInvalid);
  std::string commands = kenwood::receiveVfoCommand(*vfo);
  if (view.split()) commands += kenwood::transmitVfoCommand(otherVfo(*vfo));
  return sendThen(request, commands);
}

// The VFO a client names in get_vfo_info: VFO A or B, or for any other name the one on the
// display.
std::uint64_t vfoInfoFrequency(const std::string& token, const RadioView& view) {
  const std::optional<char> vfo = namedVfo(token);
  return frequencyOf(view, vfo.value_or(view.function()));
}

// The modes and their passbands as the TS-850S model lists them.
constexpr std::string_view kModeList = "AM CW USB LSB RTTY FM CWR CW-R RTTYR RTTY-R";
constexpr std::string_view kBandwidths =
    "Bandwidths:\n"
    "\tAM\tNormal: 12.0000 kHz,\tNarrow: 6.0000 kHz,\tWide: 0.0 Hz\n"
    "\tCW\tNormal: 12.0000 kHz,\tNarrow: 6.0000 kHz,\tWide: 0.0 Hz\n"
    "\tUSB\tNormal: 12.0000 kHz,\tNarrow: 6.0000 kHz,\tWide: 0.0 Hz\n"
    "\tLSB\tNormal: 12.0000 kHz,\tNarrow: 6.0000 kHz,\tWide: 0.0 Hz\n"
    "\tRTTY\tNormal: 12.0000 kHz,\tNarrow: 6.0000 kHz,\tWide: 0.0 Hz\n"
    "\tFM\tNormal: 12.0000 kHz,\tNarrow: 6.0000 kHz,\tWide: 0.0 Hz\n"
    "\tCWR\tNormal: 12.0000 kHz,\tNarrow: 6.0000 kHz,\tWide: 0.0 Hz\n"
    "\tRTTYR\tNormal: 12.0000 kHz,\tNarrow: 6.0000 kHz,\tWide: 0.0 Hz\n";

std::string modesAnswer(const Request& request) {
  if (request.separator == 0) return std::string(kModeList) + "\n" + std::string(kBandwidths);
  return echo(request) + request.separator + "Modes: " + std::string(kModeList) +
         request.separator + std::string(kBandwidths) + report(kRigOk);
}

Outcome setPtt(const Request& request) {
  const std::string& value = request.args[0];
  if (value == "0") return sendThen(request, std::string(kenwood::kReceiveCommand));
  if (value == "1" || value == "2" || value == "3") {
    return sendThen(request, std::string(kenwood::kTransmitCommand));
  }
  return refused(request, kRigInvalid);
}

// Split on receives on the VFO other than the named one and transmits on the named one; split
// off transmits on what the radio receives on.
Outcome setSplitVfo(const Request& request, const RadioView& view) {
  const std::string& split = request.args[0];
  const auto vfo = namedVfo(request.args[1]);
  if ((split != "0" && split != "1") || !vfo) return refused(request, kRigInvalid);
  if (split == "0") return sendThen(request, kenwood::transmitVfoCommand(view.function()));
  const char receive = otherVfo(*vfo);
  std::string commands;
  if (view.function() != receive) commands = kenwood::receiveVfoCommand(receive);
  return sendThen(request, commands + kenwood::transmitVfoCommand(*vfo));
}

}  // namespace

bool needsView(Op op) {
  switch (op) {
    case Op::getFreq:
    case Op::setFreq:
    case Op::getMode:
    case Op::getVfo:
    case Op::setVfo:
    case Op::getPtt:
    case Op::getSplitVfo:
    case Op::setSplitVfo:
    case Op::getSplitFreq:
    case Op::setSplitFreq:
    case Op::getSplitMode:
    case Op::getVfoInfo:
      return true;
    default:
      return false;
  }
}

std::string errorAnswer(const Request& request, int error) {
  return setAnswer(request, error);
}

std::string invalidLineAnswer() {
  return report(kRigInvalid);
}

Outcome answerRequest(const Request& request, const RadioView& view) {
  if (needsView(request.op) && !view.complete()) {
    return Outcome{Outcome::Kind::wait, "", "", request};
  }
  switch (request.op) {
    case Op::none:
      return answerWith("");
    case Op::malformed:
      return refused(request, kRigInvalid);
    case Op::unavailable:
      return refused(request, kRigUnavailable);
    case Op::getFreq:
      return answerWith(
          readAnswer(request, {{"Frequency", std::to_string(frequencyOf(view, view.function()))}}));
    case Op::setFreq:
      return setFrequency(request, view, false);
    case Op::getMode:
      return answerWith(
          readAnswer(request, {{"Mode", modeToken(view.modeDigit())}, {"Passband", kPassband}}));
    case Op::setMode:
      return setMode(request);
    case Op::getVfo:
      return answerWith(readAnswer(request, {{"VFO", vfoToken(view.function())}}));
    case Op::setVfo:
      return setVfo(request, view);
    case Op::getPtt:
      return answerWith(readAnswer(request, {{"PTT", view.transmitting() ? "1" : "0"}}));
    case Op::setPtt:
      return setPtt(request);
    case Op::getSplitVfo:
      return answerWith(readAnswer(
          request, {{"Split", view.split() ? "1" : "0"}, {"TX VFO", vfoToken(transmitVfo(view))}}));
    case Op::setSplitVfo:
      return setSplitVfo(request, view);
    case Op::getSplitFreq:
      return answerWith(readAnswer(
          request, {{"TX Frequency", std::to_string(frequencyOf(view, transmitVfo(view)))}}));
    case Op::setSplitFreq:
      return setFrequency(request, view, true);
    case Op::getSplitMode:
      return answerWith(readAnswer(
          request, {{"TX Mode", modeToken(view.modeDigit())}, {"TX Passband", kPassband}}));
    case Op::setSplitMode:
      return setMode(request);
    case Op::getVfoInfo:
      return answerWith(
          readAnswer(request, {{"Freq", std::to_string(vfoInfoFrequency(request.args[0], view))},
                               {"Mode", modeToken(view.modeDigit())},
                               {"Width", kPassband},
                               {"Split", view.split() ? "1" : "0"},
                               {"SatMode", "0"}}));
    case Op::getVfoList:
      return answerWith(readAnswer(request, {{"VFOs", "VFOA VFOB "}}));
    case Op::getModes:
      return answerWith(modesAnswer(request));
    case Op::getPowerstat:
      return answerWith(readAnswer(request, {{"Power Status", "1"}}));
    case Op::getInfo:
      return answerWith(readAnswer(request, {{"Info", "None"}}));
    case Op::getLockMode:
      return answerWith(readAnswer(request, {{"Locked", "0"}}) +
                        (request.separator == 0 ? report(kRigOk) : ""));
    case Op::chkVfo:
      return answerWith(request.separator == 0 ? "0\n" : "ChkVFO: 0\n");
    case Op::dumpState:
      return answerWith(request.separator == 0
                            ? dumpStateText()
                            : echo(request) + request.separator + dumpStateText() + report(kRigOk));
    case Op::quit:
      return Outcome{Outcome::Kind::close, report(kRigOk), "", {}};
  }
  return refused(request, kRigInvalid);
}

}  // namespace dorvane
