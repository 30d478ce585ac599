// SPDX-License-Identifier: GPL-3.0-or-later
// The data modes beside the plain ones, set and read back model by model.
#include "rigctld/data_modes.h"

#include <array>

#include "kenwood/commands.h"
#include "kenwood/modes.h"

namespace dorvane {

namespace {

struct DataMode {
  std::string_view token;
  char plainDigit;  // the plain mode it is the data mode of
  char letter;      // its mode letter on the radios that have them
};

constexpr std::array kDataModes{
    DataMode{"PKTLSB", '1', 'C'},
    DataMode{"PKTUSB", '2', 'D'},
    DataMode{"PKTFM", '4', 'E'},
    DataMode{"PKTAM", '5', 'F'},
};

// The data modes a client may set: PKTAM is read back, never set.
constexpr std::size_t kSettable = 3;

constexpr std::string_view kDataOn = "DA1;";
constexpr std::string_view kDataOff = "DA0;";
constexpr std::string_view kDataQuery = "DA;";

std::optional<DataMode> dataModeOf(char plainDigit) {
  for (const DataMode& mode : kDataModes) {
    if (mode.plainDigit == plainDigit) return mode;
  }
  return std::nullopt;
}

}  // namespace

std::optional<DataModeSet> dataModeSet(std::string_view token, const RadioModel& model) {
  const bool dataSwitch = model.dataModes == DataModes::dataSwitch;
  if (const std::optional<kenwood::Mode> plain = kenwood::modeOfRigctlName(token)) {
    std::string commands = kenwood::modeCommand(plain->digit);
    if (dataSwitch) commands += std::string(kDataOff) + std::string(kDataQuery);
    return DataModeSet{commands, plain->digit, false};
  }
  for (std::size_t i = 0; i < kSettable; ++i) {
    const DataMode& mode = kDataModes[i];
    if (mode.token != token) continue;
    switch (model.dataModes) {
      case DataModes::dataSwitch:
        return DataModeSet{
            kenwood::modeCommand(mode.plainDigit) + std::string(kDataOn) + std::string(kDataQuery),
            mode.plainDigit, false};
      case DataModes::modeLetters:
        return DataModeSet{kenwood::modeCommand(mode.letter), mode.plainDigit, false};
      case DataModes::none:
        return DataModeSet{kenwood::modeCommand(mode.plainDigit), mode.plainDigit, true};
    }
  }
  return std::nullopt;
}

std::optional<std::string> modeShown(const RadioView& view) {
  const char digit = view.modeDigit();
  for (const DataMode& mode : kDataModes) {
    if (mode.letter == digit) return std::string(mode.token);
  }
  const std::optional<kenwood::Mode> plain = kenwood::modeOfDigit(digit);
  if (!plain) return std::nullopt;
  const std::optional<DataMode> data = dataModeOf(digit);
  if (data && data->plainDigit != '5' && view.model().dataModes == DataModes::dataSwitch &&
      view.dataSwitch() == true) {
    return std::string(data->token);
  }
  const std::string standing = view.standingDataMode();
  if (!standing.empty()) return standing;
  return std::string(plain->rigctlName);
}

}  // namespace dorvane
