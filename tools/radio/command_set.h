// SPDX-License-Identifier: GPL-3.0-or-later
// The radio's command set: one table entry per two-letter command, each answering or setting.
#pragma once

#include <string>
#include <string_view>

#include "radio_state.h"

namespace radio {

// Carries out one complete command (its two letters, parameters and the closing ";") on
// `state` and returns the radio's answer: "" when a set command needs none, "?;" when the
// command is unknown or malformed.
std::string answerCommand(RadioState& state, std::string_view command);

}  // namespace radio
