// SPDX-License-Identifier: GPL-3.0-or-later
// wellFormedRadioCommands: the one shape of what the rigctl service may hand to the line, for the
// rigctl fuzz targets: one or more of "FA"/"FB" and 11 digits, "FR"/"FT" and 0 to 2, "MD" and a
// mode digit (1 to 7 or 9) or data mode letter (C to E), "DA" and 0 or 1 or nothing, "TX", "RX",
// "ID", each ending in ";". printable: bytes for a reason.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz_check.h"

namespace dorvane::fuzzing {

DORVANE_FUZZ_HARNESS inline bool wellFormedRadioCommands(std::string_view commands) {
  const auto digits = [](std::string_view text, std::size_t count) {
    if (text.size() < count) return false;
    for (std::size_t i = 0; i < count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
  };
  if (commands.empty()) return false;
  while (!commands.empty()) {
    const std::string_view name = commands.substr(0, 2);
    const std::string_view rest = commands.substr(name.size());
    std::size_t length = 0;
    if ((name == "FA" || name == "FB") && digits(rest, 11)) {
      length = 13;
    } else if ((name == "FR" || name == "FT") && !rest.empty() && rest[0] >= '0' &&
               rest[0] <= '2') {
      length = 3;
    } else if (name == "MD" && !rest.empty() &&
               ((rest[0] >= '1' && rest[0] <= '9' && rest[0] != '8') ||
                (rest[0] >= 'C' && rest[0] <= 'E'))) {
      length = 3;
    } else if (name == "DA" && !rest.empty() && (rest[0] == '0' || rest[0] == '1')) {
      length = 3;
    } else if (name == "TX" || name == "RX" || name == "ID" || name == "DA") {
      length = 2;
    } else {
      return false;
    }
    if (commands.size() <= length || commands[length] != ';') return false;
    commands.remove_prefix(length + 1);
  }
  return true;
}

// The bytes as a reason can show them: printable ASCII as it stands, the rest as \xNN.
DORVANE_FUZZ_HARNESS inline std::string printable(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
      text.push_back(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      text += escaped;
    }
  }
  return text;
}

}  // namespace dorvane::fuzzing
