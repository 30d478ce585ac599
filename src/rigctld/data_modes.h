// SPDX-License-Identifier: GPL-3.0-or-later
// The modes a rigctl client sets and reads, data modes included (PKTUSB, PKTLSB, PKTFM), as
// the radio's model has them: the radio's commands for a mode, and the mode its reports show.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "rigctld/radio_model.h"
#include "rigctld/radio_view.h"

namespace dorvane {

struct DataModeSet {
  std::string commands;  // what goes to the radio
  // The mode digit of a plain mode, or of the plain mode beneath a data mode.
  char plainDigit;
  // A data mode on a radio without data modes: the plain mode is set, and the data mode stands
  // on it for the client (RadioView::standDataMode).
  bool standsOnPlainMode = false;
};

// The commands for a mode token on the model; nothing for a token that is not a mode served.
// - A plain mode (kenwood::modes): "MD" and its digit; on a radio with the data switch also
//   "DA0;" and the query "DA;".
// - PKTLSB, PKTUSB, PKTFM: on a radio with the data switch the plain mode (LSB, USB, FM), "DA1;"
//   and "DA;"; on one with mode letters "MDC;", "MDD;", "MDE;"; on any other the plain mode.
std::optional<DataModeSet> dataModeSet(std::string_view token, const RadioModel& model);

// The rigctl token of the mode the view shows: the mode letters C to F as PKTLSB, PKTUSB,
// PKTFM, PKTAM; LSB, USB or FM as their PKT mode while the data switch reads on, or while a
// client's data mode stands on it; any other mode digit by its name. Nothing for a mode digit
// or letter outside these.
std::optional<std::string> modeShown(const RadioView& view);

}  // namespace dorvane
