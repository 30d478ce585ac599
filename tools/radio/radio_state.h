// SPDX-License-Identifier: GPL-3.0-or-later
// RadioState: what the simulated transceiver holds (VFOs, selection, split, switches) and the
// replies that report it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kenwood/replies.h"

namespace radio {

// The largest frequency an eleven-digit field can carry, in hertz.
constexpr std::uint64_t kMaxFrequency = dorvane::kenwood::kMaxFrequency;

// Receive and transmit selections as the radio numbers them: 0 VFO A, 1 VFO B, 2 memory.
constexpr int kVfoA = 0;
constexpr int kVfoB = 1;
constexpr int kMemory = 2;

// How the radio lays out its IF answer. All keep the frequency at characters 3-13 and the fields
// from TX/RX to the ";" at their places counted from the end.
enum class InfoForm {
  standard,      // 38 characters, the step field blank: what a TS-850S sends
  stepDigits,    // 38, the step field holding digits and the RIT/XIT sign one place earlier
  decimalPoint,  // 39, a decimal point in the RIT/XIT offset
  wide,          // 41, three more digits ahead of the RIT/XIT offset
};

// What the radio reports by itself while auto-information is on.
enum class AutoInfoFamily {
  changed,  // each changed parameter in its own answer: FA, FB, IF (the TS-870S and later)
  info,     // the IF answer alone, for anything it covers (the TS-440S to TS-690S)
  none,     // nothing: it takes the AI setting and reports nothing, as many simulators do
};

struct RadioState {
  std::uint64_t vfoA = 14'195'000;
  std::uint64_t vfoB = 14'200'000;
  std::uint64_t memoryFrequency = 7'040'000;
  int memoryChannel = 0;               // bank 0, channel 00
  int receiveVfo = kVfoA;              // what FR names, and what is on the display
  int transmitVfo = kVfoA;             // what FT names
  int autoInfo = 0;                    // AI: 0 answers only, 1 to 3 also reports changes on its own
  char mode = '2';                     // USB
  bool transmitting = false;           // TX; RX ends it
  std::string id = "009";              // what ID answers: the TS-850S
  InfoForm infoForm = InfoForm::standard;
  AutoInfoFamily autoInfoFamily = AutoInfoFamily::changed;
  bool dataMode = false;               // DA1: the data sub-mode, on radios that have DA
  bool powered = true;                 // off: takes nothing in, answers nothing, keeps the rest
  bool silent = false;                 // takes nothing in and answers nothing
  std::uint64_t commandsReceived = 0;  // answered or dropped, malformed ones included

  bool split() const { return receiveVfo != transmitVfo; }
  // The frequency of what is on the display.
  std::uint64_t displayFrequency() const;
  // Puts `vfo` on the display and keeps split as it was (transmitting on the other VFO).
  void setFunction(int vfo);
  // Split on transmits on the other VFO (VFO A when a memory channel is on the display).
  void setSplit(bool on);
  // The radio, as its ID tells, switches a data sub-mode with DA (the TS-590S and TS-590SG).
  bool hasDataSwitch() const;
  // Whether MD takes the mode digit: 1 to 7 and 9 on every radio, and the data modes' letters
  // (C to F, and the TS-990S's G to I and K to L) on the TS-890S and TS-990S.
  bool takesMode(char digit) const;
};

// Reads an --if-form value: "38", "38-step", "39" or "41".
std::optional<InfoForm> infoFormNamed(std::string_view name);
// Reads an --ai family: "new", "old" or "none".
std::optional<AutoInfoFamily> autoInfoFamilyNamed(std::string_view name);

// "FA" or "FB" (after `letter`), the eleven-digit frequency field, ";". `hz` <= kMaxFrequency.
std::string vfoReply(char letter, std::uint64_t hz);

// The IF reply of the state in its form: the display frequency, the memory channel, TX/RX, mode,
// function and split (characters 31 and 33 of the 38-character form); the rest as a simplex
// radio sends them.
std::string infoReply(const RadioState& state);

// One line for the control interface: "vfoa=HZ vfob=HZ function=N split=N memory=HZ ai=N silent=N
// received=N mode=N tx=N data=N".
std::string stateReport(const RadioState& state);

}  // namespace radio
