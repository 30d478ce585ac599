// SPDX-License-Identifier: GPL-3.0-or-later
// RadioState: selections and the replies built from the state.
#include "radio_state.h"

#include <cstdio>

#include "kenwood/commands.h"
#include "kenwood/info_reply.h"

namespace radio {

// A receiveVfo outside the three known values reads as VFO A.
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

// Split is read before receiveVfo changes, because split() compares the two selections and would
// otherwise see the new one. With receive 0 and transmit 1, setFunction(1) leaves receive 1 and
// transmit 0.
void RadioState::setFunction(int vfo) {
  bool wasSplit = split();
  receiveVfo = vfo;
  setSplit(wasSplit);
}

void RadioState::setSplit(bool on) {
  if (!on) {
    // Ending split moves the transmit side to the displayed selection; the display stays as it is.
    transmitVfo = receiveVfo;
  } else {
    transmitVfo = receiveVfo == kVfoA ? kVfoB : kVfoA;
  }
}

bool RadioState::hasDataSwitch() const {
  return id == "021" || id == "023";
}

bool RadioState::takesMode(char digit) const {
  // '8' is refused here for every radio, while '0' falls through and fails the letter ranges
  // below.
  if (digit >= '1' && digit <= '9') return digit != '8';
  const bool ts890 = id == "024";
  const bool ts990 = id == "022";
  if (digit >= 'C' && digit <= 'F') return ts890 || ts990;
  // 'J' lies between the accepted ranges and is refused even for ID 022.
  return ts990 && ((digit >= 'G' && digit <= 'I') || digit == 'K' || digit == 'L');
}

std::optional<InfoForm> infoFormNamed(std::string_view name) {
  if (name == "38") return InfoForm::standard;
  if (name == "38-step") return InfoForm::stepDigits;
  if (name == "39") return InfoForm::decimalPoint;
  if (name == "41") return InfoForm::wide;
  return std::nullopt;
}

std::optional<AutoInfoFamily> autoInfoFamilyNamed(std::string_view name) {
  if (name == "new") return AutoInfoFamily::changed;
  if (name == "old") return AutoInfoFamily::info;
  if (name == "none") return AutoInfoFamily::none;
  return std::nullopt;
}

std::string vfoReply(char letter, std::uint64_t hz) {
  return dorvane::kenwood::vfoFrequency(letter, hz);
}

// Builds the standard 38-character reply first, then edits the step and offset part in place for
// the other forms.
std::string infoReply(const RadioState& state) {
  dorvane::kenwood::InfoFields fields;
  fields.frequency = state.displayFrequency();
  // Keeps the channel within three digits: 1005 becomes 5.
  fields.memoryChannel = state.memoryChannel % 1000;
  fields.transmitting = state.transmitting;
  fields.mode = state.mode;
  fields.function = static_cast<char>('0' + state.receiveVfo);
  fields.split = state.split();
  std::string reply = dorvane::kenwood::infoReply(fields);
  // Characters 14-23 of the 38-character form: the blank step field, the RIT/XIT sign and offset.
  constexpr std::size_t kStepAt = 13;
  constexpr std::size_t kStepAndOffset = 10;
  switch (state.infoForm) {
    case InfoForm::standard:
      break;
    case InfoForm::stepDigits:
      // Ten characters replace ten, so the length stays 38 and the sign moves from index 18 to 17.
      reply.replace(kStepAt, kStepAndOffset, "1000+00000");
      break;
    case InfoForm::decimalPoint:
      // Index 20 is just past the sign and first offset digit; one added character makes 39.
      reply.insert(kStepAt + 7, ".");  // "+0.000"
      break;
    case InfoForm::wide:
      // Thirteen characters replace ten, giving 41 and shifting the later fields by three.
      reply.replace(kStepAt, kStepAndOffset, "0001000+00000");
      break;
  }
  return reply;
}

std::string stateReport(const RadioState& state) {
  // The longest line, with four 20-digit numbers and two 11-character ints, takes 181 characters
  // plus the terminator.
  char buf[200];
  std::snprintf(
      buf, sizeof buf,
      "vfoa=%llu vfob=%llu function=%d split=%d memory=%llu ai=%d silent=%d received=%llu mode=%c "
      "tx=%d data=%d",
      static_cast<unsigned long long>(state.vfoA), static_cast<unsigned long long>(state.vfoB),
      state.receiveVfo, state.split() ? 1 : 0,
      static_cast<unsigned long long>(state.memoryFrequency), state.autoInfo, state.silent ? 1 : 0,
      static_cast<unsigned long long>(state.commandsReceived), state.mode,
      state.transmitting ? 1 : 0, state.dataMode ? 1 : 0);
  return buf;
}

}  // namespace radio
