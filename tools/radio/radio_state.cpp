// RadioState: selections and the replies built from the state.
#include "radio_state.h"

#include <cstdio>

namespace radio {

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

std::string frequencyField(std::uint64_t hz) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%011llu", static_cast<unsigned long long>(hz));
  return buf;
}

std::string vfoReply(char letter, std::uint64_t hz) {
  return std::string("F") + letter + frequencyField(hz) + ";";
}

std::string infoReply(const RadioState& state) {
  char channel[8];
  std::snprintf(channel, sizeof channel, "%03d", state.memoryChannel % 1000);
  std::string reply = "IF";
  reply += frequencyField(state.displayFrequency());
  reply += "     ";  // step
  reply += "+0000";  // RIT/XIT offset
  reply += "0";      // RIT off
  reply += "0";      // XIT off
  reply += channel;  // memory bank and channel
  reply += state.transmitting ? "1" : "0";
  reply += state.mode;
  reply += static_cast<char>('0' + state.receiveVfo);
  reply += "0";  // no scan
  reply += state.split() ? "1" : "0";
  reply += "0";   // tone off
  reply += "00";  // tone number
  reply += "0";   // simplex shift
  reply += ";";
  return reply;
}

std::string stateReport(const RadioState& state) {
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
