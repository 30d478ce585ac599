// SPDX-License-Identifier: GPL-3.0-or-later
// The commands dorvane and its guests send the radio, built in one place, and the forms a
// well-formed one takes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kenwood/reply.h"

namespace dorvane::kenwood {

inline constexpr std::string_view kTransmitCommand = "TX;";
inline constexpr std::string_view kReceiveCommand = "RX;";
inline constexpr std::string_view kIdQuery = "ID;";

// The 11 digits of the frequency field for `hz` (at most kMaxFrequency), with leading zeros.
std::string frequencyDigits(std::uint64_t hz);

// "FA" (`vfo` 'A') or "FB" ('B'), the frequency field, ";": the command that sets the VFO, and
// the radio's reply to its query. `hz` is at most kMaxFrequency.
std::string vfoFrequency(char vfo, std::uint64_t hz);

// "FR" or "FT" and the function digit ('0' VFO A, '1' VFO B, '2' memory), ";": what the radio
// receives on (and, on these radios, transmits on too), and what it transmits on.
std::string receiveVfoCommand(char function);
std::string transmitVfoCommand(char function);

// "MD", the mode digit, ";".
std::string modeCommand(char digit);

// A mode digit of these radios (modes.h).
bool isModeDigit(char digit);

// Calls `each` with every whole command of `text`, its ";" included, in order; what follows the
// last ";" is no command.
template <typename Each>
void forEachCommand(std::string_view text, Each&& each) {
  for (std::size_t end = text.find(';'); end != std::string_view::npos; end = text.find(';')) {
    each(text.substr(0, end + 1));
    text.remove_prefix(end + 1);
  }
}

// Whether the transmitter is keyed once `text` (whole commands) has reached the radio, when it
// was `keyedBefore`: "TX;" keys it, "RX;" unkeys it, the latest of them counts.
bool keyedAfter(std::string_view text, bool keyedBefore);

// The reply that shows what a set command did: vfoA for FA, vfoB for FB, info for FR, FT, MD,
// TX and RX; other for anything else.
ReplyKind carryingReply(std::string_view command);

// A well-formed set command: "FA" or "FB" and 11 digits, "FR" or "FT" and 0 to 2, "MD" and a
// mode digit, "TX" or "RX"; each ending in ";" and nothing more.
bool wellFormedCommand(std::string_view command);

}  // namespace dorvane::kenwood
