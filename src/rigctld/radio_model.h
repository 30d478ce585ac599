// SPDX-License-Identifier: GPL-3.0-or-later
// RadioModel: what the rigctl service knows of a radio by its answer to "ID;": Hamlib's model
// number for it, what it receives, what it transmits on (the amateur bands inside that), and how
// it sets its data modes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

struct FrequencyRange {
  std::uint64_t low = 0;   // hertz
  std::uint64_t high = 0;  // hertz, included
};

// How a radio sets the data modes that digital programs ask for.
enum class DataModes {
  none,         // it has none: the plain mode stands for them
  dataSwitch,   // the plain mode and "DA1;" (TS-590S, TS-590SG); "DA;" reads it back
  modeLetters,  // mode letters of their own in MD and in the IF (TS-890S, TS-990S)
};

struct RadioModel {
  std::string name;  // "TS-590SG"; "" when the radio has not said what it is
  int hamlibModel = 0;
  std::vector<FrequencyRange> receives;
  DataModes dataModes = DataModes::none;
};

// The model an ID code (three digits) names; an unknown code gives the radio's name from the ID
// table, Hamlib's TS-850S model and 30 kHz-60 MHz, and so does no code at all (without a name).
RadioModel radioModel(const std::optional<std::string>& code);

// Whether the radio receives the frequency.
bool receives(const RadioModel& model, std::uint64_t hz);

// The amateur bands of all ITU regions together, 160 m to 70 cm, 60 m included.
const std::vector<FrequencyRange>& amateurBands();

// The amateur bands inside what the radio receives, each cut to it, in order.
std::vector<FrequencyRange> transmitRanges(const RadioModel& model);

}  // namespace dorvane
