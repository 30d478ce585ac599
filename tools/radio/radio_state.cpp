// SPDX-License-Identifier: GPL-3.0-or-later
// RadioState: selections and the replies built from the state.
#include "radio_state.h"

#include <cstdio>

#include "kenwood/commands.h"
#include "kenwood/info_reply.h"

namespace radio {

// Derives the displayed frequency and the split from the receive and transmit selections, and
// formats the state as text. Split has no field of its own: it holds while the two selections
// differ, so the setters keep or change it by rewriting transmitVfo. The reply builders only read
// the state.
std::uint64_t RadioState::displayFrequency() const {
  switch (receiveVfo) {
    case kVfoB:
      return vfoB;
    case kMemory:
      return memoryFrequency;
    default:
      return vfoA;
  }
}

void RadioState::setFunction(int vfo) {
  // Read before receiveVfo changes, since split is derived from it: from receive 0 and transmit 1,
  // setFunction(1) gives receive 1 and transmit 0.
  bool wasSplit = split();
  receiveVfo = vfo;
  setSplit(wasSplit);
}

void RadioState::setSplit(bool on) {
  if (!on) {
    transmitVfo = receiveVfo;
  } else {
    transmitVfo = receiveVfo == kVfoA ? kVfoB : kVfoA;
  }
}

std::string vfoReply(char letter, std::uint64_t hz) {
  return dorvane::kenwood::vfoFrequency(letter, hz);
}

std::string infoReply(const RadioState& state) {
  dorvane::kenwood::InfoFields fields;
  fields.frequency = state.displayFrequency();
  // Keeps the last three digits, so 1005 becomes 5.
  fields.memoryChannel = state.memoryChannel % 1000;
  fields.transmitting = state.transmitting;
  fields.mode = state.mode;
  fields.function = static_cast<char>('0' + state.receiveVfo);
  fields.split = state.split();
  return dorvane::kenwood::infoReply(fields);
}

std::string stateReport(const RadioState& state) {
  // With 64-bit counters and 32-bit int the longest line is 174 characters, so nothing is cut off.
  char buf[200];
  std::snprintf(
      buf, sizeof buf,
      "vfoa=%llu vfob=%llu function=%d split=%d memory=%llu ai=%d silent=%d received=%llu mode=%c "
      "tx=%d",
      static_cast<unsigned long long>(state.vfoA), static_cast<unsigned long long>(state.vfoB),
      state.receiveVfo, state.split() ? 1 : 0,
      static_cast<unsigned long long>(state.memoryFrequency), state.autoInfo, state.silent ? 1 : 0,
      static_cast<unsigned long long>(state.commandsReceived), state.mode,
      state.transmitting ? 1 : 0);
  return buf;
}

}  // namespace radio
