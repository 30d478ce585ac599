// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a serial settings text such as "com1:4800,N,8,2,DS8" into LineSettings.
#include "devices/serial/line_settings.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/serial/line_speeds.h"
#include "devices/text/run_error.h"

namespace dorvane {

namespace {

// Reads a settings text from left to right into a LineSettings. canonical first evens out blanks
// and case, then readLineSettings checks the port prefix, has splitFields cut the rest at its
// commas, and takes four fixed fields followed by options in free order. Whatever cannot be read
// ends in badSettings, which raises, so a half-filled result does not reach the caller.
[[noreturn]] void badSettings() {
  throw RunError(kBadFileName);
}

// Changes only a to z, whatever the locale; other characters pass through and are judged by the
// field checks.
char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The settings without blanks, letters in capitals.
std::string canonical(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    out.push_back(upper(c));
  }
  return out;
}

// A field of decimal digits only, at most 65535; anything else cannot be read.
std::uint16_t decimalField(std::string_view field) {
  if (field.empty()) badSettings();
  unsigned long value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') badSettings();
    value = value * 10 + static_cast<unsigned long>(c - '0');
    // Checked after each digit, so a long run of digits stops here before value could overflow.
    if (value > 65535) badSettings();
  }
  return static_cast<std::uint16_t>(value);
}

// The speed field: decimal digits only; any value past the fastest speed cannot be read.
std::uint32_t speedField(std::string_view field) {
  if (field.empty()) badSettings();
  std::uint32_t value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') badSettings();
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // The limit is the table's last entry, 115200, so kLineSpeeds must stay in increasing order.
    // It also bounds value before the next digit: at most 1152009, well within 32 bits.
    if (value > std::rbegin(kLineSpeeds)->bitsPerSecond) badSettings();
  }
  return value;
}

// The number after an option word; none at all reads as 0.
std::uint16_t optionValue(std::string_view digits) {
  return digits.empty() ? 0 : decimalField(digits);
}

// Empty fields are kept: "4800,,8" gives three, the middle one empty, and a trailing comma adds an
// empty last one. The views point into text, which must outlive them.
std::vector<std::string_view> splitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t begin = 0;
  while (true) {
    const std::size_t comma = text.find(',', begin);
    if (comma == std::string_view::npos) {
      fields.push_back(text.substr(begin));
      return fields;
    }
    fields.push_back(text.substr(begin, comma - begin));
    begin = comma + 1;
  }
}

}  // namespace

LineSettings readLineSettings(const Text& settings) {
  const std::string text = canonical(settings.view());
  // The size test comes first so that text[3] and text[4] exist and substr(5) below is within
  // range.
  if (text.size() < 5 || text.compare(0, 3, "COM") != 0 || text[4] != ':') badSettings();

  LineSettings result;
  if (text[3] == '1') {
    result.port = 1;
  } else if (text[3] == '2') {
    result.port = 2;
  } else {
    badSettings();
  }

  const auto fields = splitFields(std::string_view(text).substr(5));
  if (fields.size() < 4) badSettings();

  result.speed = speedField(fields[0]);
  if (!isLineSpeed(result.speed)) badSettings();

  if (fields[1].size() != 1 || std::string_view("NEO").find(fields[1][0]) == std::string_view::npos)
    badSettings();
  result.parity = fields[1][0];

  const auto dataBits = decimalField(fields[2]);
  if (dataBits < 5 || dataBits > 8) badSettings();
  result.dataBits = dataBits;

  const auto stopBits = decimalField(fields[3]);
  if (stopBits != 1 && stopBits != 2) badSettings();
  result.stopBits = stopBits;

  result.dsrTimeout = 0;
  // Kept apart from the result so that "OP0", a wait of 0, differs from no OP at all.
  std::optional<std::uint16_t> openTimeout;
  for (std::size_t i = 4; i < fields.size(); ++i) {
    const std::string_view option = fields[i];
    // Also refuses an empty option, such as a trailing comma leaves. An option given twice is
    // accepted, and the later one counts.
    if (option.size() < 2) badSettings();
    const std::string_view word = option.substr(0, 2);
    const std::string_view digits = option.substr(2);
    if (word == "CS") {
      result.ctsTimeout = optionValue(digits);
    } else if (word == "DS") {
      result.dsrTimeout = optionValue(digits);
    } else if (word == "CD") {
      result.cdTimeout = optionValue(digits);
    } else if (word == "OP") {
      // "OP" alone keeps the usual opening wait; "OPn" sets it to n ms.
      if (digits.empty()) {
        openTimeout.reset();
      } else {
        openTimeout = decimalField(digits);
      }
    } else if (word == "RB" || word == "TB") {
      // Unlike the timeouts, a buffer size needs its digits: "RB" alone is refused by
      // decimalField, "RB0" by the next line.
      const auto size = decimalField(digits);
      if (size == 0) badSettings();
      (word == "RB" ? result.receiveBufferSize : result.transmitBufferSize) = size;
    } else {
      badSettings();
    }
  }

  if (openTimeout) {
    result.openTimeout = *openTimeout;
  } else {
    // Worked out after the loop, when both timeouts are final whatever the order of the options.
    // DS8 alone gives 80 ms; DS7000 would give 70000 and is held to 65535.
    const unsigned long wait = 10ul * std::max<unsigned long>(result.cdTimeout, result.dsrTimeout);
    result.openTimeout = static_cast<std::uint16_t>(std::min<unsigned long>(wait, 65535));
  }
  return result;
}

int characterBits(const LineSettings& settings) {
  // 8 data bits, parity N and 2 stop bits make 1 + 8 + 0 + 2 = 11; 7, E and 1 make 1 + 7 + 1 + 1 =
  // 10.
  return 1 + settings.dataBits + (settings.parity == 'N' ? 0 : 1) + settings.stopBits;
}

}  // namespace dorvane
