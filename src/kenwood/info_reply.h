// SPDX-License-Identifier: GPL-3.0-or-later
// infoReply: the radio's 38-character answer to "IF;", laid out field by field.
#pragma once

#include <cstdint>
#include <string>

namespace dorvane::kenwood {

// What an IF reply reports; the fields not named here stand as a simplex radio sends them
// (step blank, RIT/XIT offset +0000 and both off, no scan, tone off, no shift).
struct InfoFields {
  std::uint64_t frequency = 0;  // of what is on the display, at most kMaxFrequency
  int memoryChannel = 0;        // bank and channel, 0 to 999
  bool transmitting = false;
  char mode = '2';      // the mode digit
  char function = '0';  // '0' VFO A, '1' VFO B, '2' memory
  bool split = false;
};

// "IF", the frequency field, step, RIT/XIT offset, RIT, XIT, memory channel, transmit (character
// 29), mode (30), function (31), scan, split (33), tone, tone number, shift, ";".
std::string infoReply(const InfoFields& fields);

}  // namespace dorvane::kenwood
