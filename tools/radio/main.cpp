// SPDX-License-Identifier: GPL-3.0-or-later
// dorvane-radio: a simulated Kenwood HF transceiver on a pseudo-terminal, for operators trying
// dorvane without a radio and for dorvane's tests.
#include <cstdio>
#include <exception>

#include "radio.h"
#include "radio_options.h"
#include "relay.h"

int main(int argc, char** argv) {
  radio::RadioOptions options;
  try {
    options = radio::parseOptions(argc - 1, argv + 1);
  } catch (const radio::UsageError& e) {
    std::fprintf(stderr, "dorvane-radio: %s\n", e.what());
    return 2;
  }
  if (options.help) {
    std::fputs(radio::usageText(), stdout);
    return 0;
  }
  try {
    if (!options.relayDevice.empty()) {
      radio::Relay relay(options);
      std::printf("%s\n", relay.slavePath().c_str());
      std::fflush(stdout);
      return relay.run();
    }
    radio::Radio radio(options);
    std::printf("%s\n", radio.slavePath().c_str());
    std::fflush(stdout);
    return radio.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dorvane-radio: %s\n", e.what());
    return 1;
  }
}
