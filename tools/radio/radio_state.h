// SPDX-License-Identifier: GPL-3.0-or-later
// RadioState: what the simulated transceiver holds (VFOs, selection, split, switches) and the
// replies that report it.
#pragma once

#include <cstdint>
#include <string>

#include "kenwood/replies.h"

namespace radio {

// The largest frequency an eleven-digit field can carry, in hertz.
constexpr std::uint64_t kMaxFrequency = dorvane::kenwood::kMaxFrequency;

// Receive and transmit selections as the radio numbers them: 0 VFO A, 1 VFO B, 2 memory.
constexpr int kVfoA = 0;
constexpr int kVfoB = 1;
constexpr int kMemory = 2;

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
};

// "FA" or "FB" (after `letter`), the eleven-digit frequency field, ";". `hz` <= kMaxFrequency.
std::string vfoReply(char letter, std::uint64_t hz);

// The 38-character IF reply of the state: the display frequency, the memory channel, TX/RX, mode,
// function (character 31) and split (character 33); the rest as a simplex radio sends them.
std::string infoReply(const RadioState& state);

// One line for the control interface: "vfoa=HZ vfob=HZ function=N split=N memory=HZ ai=N silent=N
// received=N mode=N tx=N".
std::string stateReport(const RadioState& state);

}  // namespace radio
