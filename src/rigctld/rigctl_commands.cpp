// SPDX-License-Identifier: GPL-3.0-or-later
// The command table and its handlers: reads from the radio view, sets as the radio's own
// commands, and the fixed answers rigctld gives for a TS-850S.
#include "rigctld/rigctl_commands.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "kenwood/commands.h"
#include "kenwood/modes.h"
#include "kenwood/replies.h"
#include "rigctld/data_modes.h"
#include "rigctld/dump_state.h"

namespace dorvane {

namespace {

using kenwood::kMaxFrequency;
// The normal passband the TS-850S model reports for every mode, in hertz.
constexpr const char* kPassband = "12000";

// The mode the view shows as rigctl names it; "None" for a mode digit outside the table.
std::string modeToken(const RadioView& view) {
  return modeShown(view).value_or("None");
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

// The latest report of the VFO's frequency, or for a memory ('2') that on the display; nothing
// until that report has come.
std::optional<std::uint64_t> frequencyOf(const RadioView& view, char vfo) {
  using kenwood::ReplyKind;
  const ReplyKind kind = vfo == '0' ? ReplyKind::vfoA : vfo == '1' ? ReplyKind::vfoB : ReplyKind::info;
  if (!view.has(kind)) return std::nullopt;
  if (vfo == '0') return view.vfoA();
  if (vfo == '1') return view.vfoB();
  return view.displayFrequency();
}

// A frequency in hertz as a client writes it: a decimal number, perhaps with a fraction (as
// "14074000.000000"), which is cut off, or an exponent ("7.074e6"). Nothing for anything else or
// for a value outside what the radio receives (RadioModel), which \dump_state advertises.
std::optional<std::uint64_t> parseFrequency(const std::string& text, const RadioModel& model) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
  if (value < 0 || value >= static_cast<double>(kMaxFrequency) + 1) return std::nullopt;
  const auto hz = static_cast<std::uint64_t>(std::floor(value));
  if (!receives(model, hz)) return std::nullopt;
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

std::string onOff(bool on) {
  return on ? "1" : "0";
}

// --- Reads ---

// The frequency of the VFO: the answer `answer` makes of it, once its report has come.
template <typename Answer>
Outcome withFrequencyOf(const Request& request, const RadioView& view, char vfo, Answer answer) {
  const std::optional<std::uint64_t> hz = frequencyOf(view, vfo);
  if (!hz) return waitForRadio(request);
  return answerWith(answer(std::to_string(*hz)));
}

Outcome getFreq(const Request& request, const RadioView& view) {
  return withFrequencyOf(request, view, view.function(), [&request](std::string hz) {
    return readAnswer(request, {{"Frequency", std::move(hz)}});
  });
}

// The mode and its passband under their keys; a mode digit outside the table is no mode rigctl
// can name.
Outcome modeAnswer(const Request& request, const RadioView& view, std::string_view modeKey,
                   std::string_view passbandKey) {
  const std::optional<std::string> mode = modeShown(view);
  if (!mode) return refused(request, kRigUnavailable);
  return answerWith(readAnswer(request, {{modeKey, *mode}, {passbandKey, kPassband}}));
}

Outcome getMode(const Request& request, const RadioView& view) {
  return modeAnswer(request, view, "Mode", "Passband");
}

Outcome getVfo(const Request& request, const RadioView& view) {
  return answerWith(readAnswer(request, {{"VFO", vfoToken(view.function())}}));
}

Outcome getPtt(const Request& request, const RadioView& view) {
  return answerWith(readAnswer(request, {{"PTT", onOff(view.transmitting())}}));
}

Outcome getSplitVfo(const Request& request, const RadioView& view) {
  return answerWith(readAnswer(
      request, {{"Split", onOff(view.split())}, {"TX VFO", vfoToken(transmitVfo(view))}}));
}

Outcome getSplitFreq(const Request& request, const RadioView& view) {
  return withFrequencyOf(request, view, transmitVfo(view), [&request](std::string hz) {
    return readAnswer(request, {{"TX Frequency", std::move(hz)}});
  });
}

Outcome getSplitMode(const Request& request, const RadioView& view) {
  return modeAnswer(request, view, "TX Mode", "TX Passband");
}

// The VFO a client names in get_vfo_info: VFO A or B, or for any other name the one on the
// display.
Outcome getVfoInfo(const Request& request, const RadioView& view) {
  const char vfo = namedVfo(request.args[0]).value_or(view.function());
  return withFrequencyOf(request, view, vfo, [&request, &view](std::string hz) {
    return readAnswer(request, {{"Freq", std::move(hz)},
                                {"Mode", modeToken(view)},
                                {"Width", kPassband},
                                {"Split", onOff(view.split())},
                                {"SatMode", "0"}});
  });
}

// --- Sets ---

Outcome setFrequencyOn(const Request& request, const RadioView& view, char vfo) {
  const auto hz = parseFrequency(request.args[0], view.model());
  if (!hz) return refused(request, kRigInvalid);
  if (vfo == '2') return refused(request, kRigInvalid);  // a memory channel is on the display
  return sendThen(request, frequencyCommand(vfo, *hz));
}

Outcome setFreq(const Request& request, const RadioView& view) {
  return setFrequencyOn(request, view, view.function());
}

Outcome setSplitFreq(const Request& request, const RadioView& view) {
  return setFrequencyOn(request, view, otherVfo(view.function()));
}

// The mode is one for both VFOs on these radios: set_split_mode sets it as set_mode does. The
// data modes are set as the radio's model has them (dataModeSet).
Outcome setMode(const Request& request, const RadioView& view) {
  const std::optional<DataModeSet> set = dataModeSet(request.args[0], view.model());
  if (!set || !parseInteger(request.args[1])) return refused(request, kRigInvalid);
  return sendThen(request, set->commands);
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

// Unkeying always goes out. Keying does not on a radio whose IF replies cannot be read: they
// alone would show the transmitter keyed.
Outcome setPtt(const Request& request, const RadioView& view) {
  const std::string& value = request.args[0];
  if (value == "0") return sendThen(request, std::string(kenwood::kReceiveCommand));
  if (value == "1" || value == "2" || value == "3") {
    if (view.infoUnreadable()) return refused(request, kRigUnavailable);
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

// --- Answers that need no radio ---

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

Outcome getModes(const Request& request, const RadioView&) {
  if (request.separator == 0) {
    return answerWith(std::string(kModeList) + "\n" + std::string(kBandwidths));
  }
  return answerWith(echo(request) + request.separator + "Modes: " + std::string(kModeList) +
                    request.separator + std::string(kBandwidths) + report(kRigOk));
}

Outcome getVfoList(const Request& request, const RadioView&) {
  return answerWith(readAnswer(request, {{"VFOs", "VFOA VFOB "}}));
}

Outcome getPowerstat(const Request& request, const RadioView&) {
  return answerWith(readAnswer(request, {{"Power Status", "1"}}));
}

Outcome getInfo(const Request& request, const RadioView&) {
  return answerWith(readAnswer(request, {{"Info", "None"}}));
}

Outcome getLockMode(const Request& request, const RadioView&) {
  return answerWith(readAnswer(request, {{"Locked", "0"}}) +
                    (request.separator == 0 ? report(kRigOk) : ""));
}

Outcome chkVfo(const Request& request, const RadioView&) {
  return answerWith(request.separator == 0 ? "0\n" : "ChkVFO: 0\n");
}

Outcome dumpState(const Request& request, const RadioView& view) {
  const std::string text = dumpStateText(view.model());
  return answerWith(
      request.separator == 0 ? text : echo(request) + request.separator + text + report(kRigOk));
}

Outcome quit(const Request&, const RadioView&) {
  return Outcome{Outcome::Kind::close, report(kRigOk), "", {}};
}

Outcome unavailable(const Request& request, const RadioView&) {
  return refused(request, kRigUnavailable);
}

constexpr Needs kNothing = Needs::nothing;
constexpr Needs kShownByInfo = Needs::shownByInfo;
constexpr Needs kVfoShown = Needs::vfoShown;
constexpr Needs kInfo = Needs::info;

// The commands served, then the rest of the protocol's commands, which are refused as not
// available.
constexpr std::array kCommands{
    Command{'F', "set_freq", Op::setFreq, 1, kVfoShown, setFreq},
    Command{'f', "get_freq", Op::getFreq, 0, kVfoShown, getFreq},
    Command{'M', "set_mode", Op::setMode, 2, kShownByInfo, setMode},
    Command{'m', "get_mode", Op::getMode, 0, kInfo, getMode},
    Command{'V', "set_vfo", Op::setVfo, 1, kInfo, setVfo},
    Command{'v', "get_vfo", Op::getVfo, 0, kInfo, getVfo},
    Command{'T', "set_ptt", Op::setPtt, 1, kNothing, setPtt},
    Command{'t', "get_ptt", Op::getPtt, 0, kInfo, getPtt},
    Command{'S', "set_split_vfo", Op::setSplitVfo, 2, kInfo, setSplitVfo},
    Command{'s', "get_split_vfo", Op::getSplitVfo, 0, kInfo, getSplitVfo},
    Command{'I', "set_split_freq", Op::setSplitFreq, 1, kVfoShown, setSplitFreq},
    Command{'i', "get_split_freq", Op::getSplitFreq, 0, kVfoShown, getSplitFreq},
    Command{'x', "get_split_mode", Op::getSplitMode, 0, kInfo, getSplitMode},
    Command{'X', "set_split_mode", Op::setSplitMode, 2, kShownByInfo, setMode},
    Command{'\xf3', "get_vfo_info", Op::getVfoInfo, 1, kInfo, getVfoInfo},
    Command{0, "get_vfo_list", Op::getVfoList, 0, kNothing, getVfoList},
    Command{0, "get_modes", Op::getModes, 0, kNothing, getModes},
    Command{'\x88', "get_powerstat", Op::getPowerstat, 0, kNothing, getPowerstat},
    Command{'_', "get_info", Op::getInfo, 0, kNothing, getInfo},
    Command{0, "get_lock_mode", Op::getLockMode, 0, kNothing, getLockMode},
    Command{0, "chk_vfo", Op::chkVfo, 0, kNothing, chkVfo},
    Command{0, "dump_state", Op::dumpState, 0, kNothing, dumpState},
    Command{'q', "quit", Op::quit, 0, kNothing, quit},
    Command{'Q', "quit", Op::quit, 0, kNothing, quit},
    Command{'J', "set_rit", Op::unavailable, -1, kNothing, unavailable},
    Command{'j', "get_rit", Op::unavailable, -1, kNothing, unavailable},
    Command{'Z', "set_xit", Op::unavailable, -1, kNothing, unavailable},
    Command{'z', "get_xit", Op::unavailable, -1, kNothing, unavailable},
    Command{'Y', "set_ant", Op::unavailable, -1, kNothing, unavailable},
    Command{'y', "get_ant", Op::unavailable, -1, kNothing, unavailable},
    Command{'b', "send_morse", Op::unavailable, -1, kNothing, unavailable},
    Command{'\x8b', "get_dcd", Op::unavailable, -1, kNothing, unavailable},
    Command{'R', "set_rptr_shift", Op::unavailable, -1, kNothing, unavailable},
    Command{'r', "get_rptr_shift", Op::unavailable, -1, kNothing, unavailable},
    Command{'O', "set_rptr_offs", Op::unavailable, -1, kNothing, unavailable},
    Command{'o', "get_rptr_offs", Op::unavailable, -1, kNothing, unavailable},
    Command{'C', "set_ctcss_tone", Op::unavailable, -1, kNothing, unavailable},
    Command{'c', "get_ctcss_tone", Op::unavailable, -1, kNothing, unavailable},
    Command{'D', "set_dcs_code", Op::unavailable, -1, kNothing, unavailable},
    Command{'d', "get_dcs_code", Op::unavailable, -1, kNothing, unavailable},
    Command{'\x90', "set_ctcss_sql", Op::unavailable, -1, kNothing, unavailable},
    Command{'\x91', "get_ctcss_sql", Op::unavailable, -1, kNothing, unavailable},
    Command{'\x92', "set_dcs_sql", Op::unavailable, -1, kNothing, unavailable},
    Command{'\x93', "get_dcs_sql", Op::unavailable, -1, kNothing, unavailable},
    Command{'N', "set_ts", Op::unavailable, -1, kNothing, unavailable},
    Command{'n', "get_ts", Op::unavailable, -1, kNothing, unavailable},
    Command{'U', "set_func", Op::unavailable, -1, kNothing, unavailable},
    Command{'u', "get_func", Op::unavailable, -1, kNothing, unavailable},
    Command{'L', "set_level", Op::unavailable, -1, kNothing, unavailable},
    Command{'l', "get_level", Op::unavailable, -1, kNothing, unavailable},
    Command{'P', "set_parm", Op::unavailable, -1, kNothing, unavailable},
    Command{'p', "get_parm", Op::unavailable, -1, kNothing, unavailable},
    Command{'B', "set_bank", Op::unavailable, -1, kNothing, unavailable},
    Command{'E', "set_mem", Op::unavailable, -1, kNothing, unavailable},
    Command{'e', "get_mem", Op::unavailable, -1, kNothing, unavailable},
    Command{'G', "vfo_op", Op::unavailable, -1, kNothing, unavailable},
    Command{'g', "scan", Op::unavailable, -1, kNothing, unavailable},
    Command{'H', "set_channel", Op::unavailable, -1, kNothing, unavailable},
    Command{'h', "get_channel", Op::unavailable, -1, kNothing, unavailable},
    Command{'A', "set_trn", Op::unavailable, -1, kNothing, unavailable},
    Command{'a', "get_trn", Op::unavailable, -1, kNothing, unavailable},
    Command{'*', "reset", Op::unavailable, -1, kNothing, unavailable},
    Command{'\x87', "set_powerstat", Op::unavailable, -1, kNothing, unavailable},
    Command{'\x89', "send_dtmf", Op::unavailable, -1, kNothing, unavailable},
    Command{'\x8a', "recv_dtmf", Op::unavailable, -1, kNothing, unavailable},
    Command{'\xf5', "get_rig_info", Op::unavailable, -1, kNothing, unavailable},
    Command{'1', "dump_caps", Op::unavailable, -1, kNothing, unavailable},
    Command{'2', "power2mW", Op::unavailable, -1, kNothing, unavailable},
    Command{'4', "mW2power", Op::unavailable, -1, kNothing, unavailable},
    Command{'w', "send_cmd", Op::unavailable, -1, kNothing, unavailable},
    Command{'W', "send_cmd_rx", Op::unavailable, -1, kNothing, unavailable},
    Command{0, "set_clock", Op::unavailable, -1, kNothing, unavailable},
    Command{0, "get_clock", Op::unavailable, -1, kNothing, unavailable},
    Command{0, "set_vfo_opt", Op::unavailable, -1, kNothing, unavailable},
    Command{0, "set_lock_mode", Op::unavailable, -1, kNothing, unavailable},
};

}  // namespace

const Command* commandNamed(char shortName) {
  if (shortName == 0) return nullptr;
  for (const Command& command : kCommands) {
    if (command.shortName == shortName) return &command;
  }
  return nullptr;
}

const Command* commandNamed(std::string_view longName) {
  for (const Command& command : kCommands) {
    if (command.longName == longName) return &command;
  }
  return nullptr;
}

}  // namespace dorvane
