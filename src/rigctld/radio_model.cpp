// SPDX-License-Identifier: GPL-3.0-or-later
// The models by ID code: their Hamlib numbers and receive ranges (the region 2 models), and the
// amateur bands they transmit on.
#include "rigctld/radio_model.h"

#include <algorithm>

#include "kenwood/radio_id.h"

namespace dorvane {

namespace {

// Looks up what a radio can do from the ID code it answered. radioModel starts from the values for
// an unknown radio and overwrites them with the table row whose code matches. receives and
// transmitRanges then work on the ranges in that model: the first tests one frequency, the second
// cuts the amateur bands to them. The table and the bands are each built on first use and only
// read afterwards, so callers of amateurBands share one list.
constexpr std::uint64_t kHz = 1'000;
constexpr std::uint64_t kMHz = 1'000'000;

struct Row {
  const char* code;
  int hamlib;  // Hamlib's model number, 2000 + the Kenwood backend's own
  std::vector<FrequencyRange> receives;
  DataModes dataModes = DataModes::none;
};

const FrequencyRange kHf100k{100 * kHz, 30 * kMHz};
const FrequencyRange kHf500k{500 * kHz, 30 * kMHz};

const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"001", 2011, {kHf500k}},
      {"004", 2002, {kHf100k}},
      {"006", 2025, {kHf500k}},  // the TS-140S; the TS-680S answers the same code
      {"008", 2012, {kHf100k}},
      {"009", 2009, {kHf100k}},
      {"010", 2003, {kHf500k}},
      {"011", 2005, {kHf500k, {50 * kMHz, 54 * kMHz}}},
      {"012", 2013, {kHf100k}},
      {"013", 2001, {kHf500k}},
      {"015", 2010, {kHf100k}},
      {"017", 2004, {kHf500k}},
      {"018", 2016, {{500 * kHz, 60 * kMHz}}},
      {"019", 2014, {{300 * kHz, 60 * kMHz}, {142 * kMHz, 152 * kMHz}, {420 * kMHz, 450 * kMHz}}},
      {"020", 2028, {{100 * kHz, 60 * kMHz}}},
      {"021", 2031, {{30 * kHz, 60 * kMHz}}, DataModes::dataSwitch},
      {"022", 2039, {{300 * kHz, 60 * kMHz}}, DataModes::modeLetters},
      {"023", 2037, {{30 * kHz, 60 * kMHz}}, DataModes::dataSwitch},
      {"024", 2041, {{100 * kHz, 60 * kMHz}}, DataModes::modeLetters},
  };
  return table;
}

// A radio that has not said what it is, or whose code is not in the table.
constexpr int kUnknownHamlibModel = 2009;
// Covers the HF range of every row, but not the 142-152 and 420-450 MHz ranges of "019".
const FrequencyRange kUnknownReceives{30 * kHz, 60 * kMHz};

}  // namespace

RadioModel radioModel(const std::optional<std::string>& code) {
  RadioModel model{"", kUnknownHamlibModel, {kUnknownReceives}, DataModes::none};
  if (!code) return model;
  // Set before the search, so a code without a row still gets its name beside the unknown radio's
  // values.
  model.name = kenwood::radioName(*code);
  for (const Row& row : rows()) {
    // The whole text must match, leading zeros included: "21" finds no row. The codes are unique,
    // so at most one row is copied.
    if (*code != row.code) continue;
    model.hamlibModel = row.hamlib;
    model.receives = row.receives;
    model.dataModes = row.dataModes;
  }
  return model;
}

// Both ends count: with 500 kHz-30 MHz, 30000000 is received and 30000001 is not.
bool receives(const RadioModel& model, std::uint64_t hz) {
  return std::any_of(
      model.receives.begin(), model.receives.end(),
      [hz](const FrequencyRange& range) { return hz >= range.low && hz <= range.high; });
}

const std::vector<FrequencyRange>& amateurBands() {
  // Kept in ascending order without overlaps; transmitRanges gives its result in this order.
  static const std::vector<FrequencyRange> bands = {
      {1'800 * kHz, 2'000 * kHz},   {3'500 * kHz, 4'000 * kHz},   {5'250 * kHz, 5'450 * kHz},
      {7'000 * kHz, 7'300 * kHz},   {10'100 * kHz, 10'150 * kHz}, {14'000 * kHz, 14'350 * kHz},
      {18'068 * kHz, 18'168 * kHz}, {21'000 * kHz, 21'450 * kHz}, {24'890 * kHz, 24'990 * kHz},
      {28'000 * kHz, 29'700 * kHz}, {50 * kMHz, 54 * kMHz},       {144 * kMHz, 148 * kMHz},
      {420 * kMHz, 450 * kMHz},
  };
  return bands;
}

std::vector<FrequencyRange> transmitRanges(const RadioModel& model) {
  std::vector<FrequencyRange> ranges;
  for (const FrequencyRange& band : amateurBands()) {
    for (const FrequencyRange& range : model.receives) {
      const FrequencyRange cut{std::max(band.low, range.low), std::min(band.high, range.high)};
      // Where band and range do not meet, low ends above high: 50-54 MHz against 500 kHz-30 MHz
      // gives 50 to 30 and is dropped. A single shared frequency is dropped too.
      if (cut.low < cut.high) ranges.push_back(cut);
    }
  }
  return ranges;
}

}  // namespace dorvane
