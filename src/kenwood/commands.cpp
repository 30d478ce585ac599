// SPDX-License-Identifier: GPL-3.0-or-later
// The command builders and the well-formed command forms.
#include "kenwood/commands.h"

#include "kenwood/modes.h"

namespace dorvane::kenwood {

// Builds the text of set commands and judges commands that come as text, keeping no state between
// calls. The builders join letters, value and ";" without checking the value, so their callers
// must keep to the ranges. wellFormedCommand is where a value is checked: readFrequency decides
// for frequencies and the mode table for mode digits, so a change there changes what passes here.
std::string frequencyDigits(std::uint64_t hz) {
  std::string digits(kFrequencyDigits, '0');
  // Fills from the right: 14074000 gives "00014074000". Digits beyond the eleventh would be
  // dropped from the top, hence the limit on `hz`.
  for (std::size_t i = kFrequencyDigits; i > 0 && hz > 0; --i, hz /= 10) {
    digits[i - 1] = static_cast<char>('0' + hz % 10);
  }
  return digits;
}

std::string vfoFrequency(char vfo, std::uint64_t hz) {
  return std::string("F") + vfo + frequencyDigits(hz) + ";";
}

std::string receiveVfoCommand(char function) {
  return std::string("FR") + function + ";";
}

std::string transmitVfoCommand(char function) {
  return std::string("FT") + function + ";";
}

std::string modeCommand(char digit) {
  return std::string("MD") + digit + ";";
}

bool isModeDigit(char digit) {
  return modeOfDigit(digit).has_value();
}

bool keyedAfter(std::string_view text, bool keyedBefore) {
  bool keyed = keyedBefore;
  forEachCommand(text, [&keyed](std::string_view command) {
    if (command == kTransmitCommand) keyed = true;
    if (command == kReceiveCommand) keyed = false;
  });
  return keyed;
}

ReplyKind carryingReply(std::string_view command) {
  const std::string_view name = command.substr(0, 2);
  if (name == "FA") return ReplyKind::vfoA;
  if (name == "FB") return ReplyKind::vfoB;
  if (name == "FR" || name == "FT" || name == "MD" || name == "TX" || name == "RX") {
    return ReplyKind::info;
  }
  return ReplyKind::other;
}

bool wellFormedCommand(std::string_view command) {
  if (command.size() < 3 || command.back() != ';') return false;
  const std::string_view name = command.substr(0, 2);
  // The length check above keeps size() - 3 from wrapping; "TX;" leaves an empty value.
  const std::string_view value = command.substr(2, command.size() - 3);
  if (name == "FA" || name == "FB") return readFrequency(value).has_value();
  if (name == "FR" || name == "FT") return value.size() == 1 && value[0] >= '0' && value[0] <= '2';
  if (name == "MD") return value.size() == 1 && isModeDigit(value[0]);
  if (name == "TX" || name == "RX") return value.empty();
  return false;
}

}  // namespace dorvane::kenwood
