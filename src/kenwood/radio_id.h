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

}  // namespace dorvane::kenwood
