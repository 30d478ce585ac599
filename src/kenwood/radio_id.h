// SPDX-License-Identifier: GPL-3.0-or-later
// The radio's answer to "ID;": finding it in what came back, and the radio it names.
#pragma once

#include <optional>
#include <string>

namespace dorvane::kenwood {

// The three digits of the first "ID" + three digits + ";" in `received`, or nothing.
std::optional<std::string> findIdAnswer(const std::string& received);

// The radio an ID code names: "TS-2000" for "019"; any code not in the table gives
// "Kenwood-compatible radio, ID nnn".
std::string radioName(const std::string& code);

// How a radio reports by itself while auto-information is on, by its ID code.
struct AutoInformation {
  // The older family (up to the TS-950SDX and the TS-50S) sends the IF answer alone; the TS-870S
  // and later send the answer of whatever changed (FA, FB, IF).
  bool infoAlone = true;
  // The command that switches it on: "AI2;" where the radio takes it (the TS-2000 and later:
  // on, and kept over power-off), else "AI1;", which every radio with auto-information takes.
  const char* switchOn = "AI1;";
};
// Codes not in the table, and no code at all (nullptr: the radio did not say), are taken as the
// older family with "AI1;": what every radio that reports takes, and whose IF moves VFO B as FA
// does, so a radio of either family is followed.
AutoInformation autoInformation(const char* code);

}  // namespace dorvane::kenwood
