// dorvane: keeps VFO B of a Kenwood transceiver at a fixed offset from VFO A.
#include <stdlib.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "devices/console/console.h"
#include "devices/serial/serial_line.h"
#include "failure_reason.h"
#include "probe.h"
#include "tracker/tracker.h"

namespace {

int writeOut(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// What DORVANE_COM1 names for port 1, and its default.
std::string port1FromEnvironment() {
  const char* name = std::getenv("DORVANE_COM1");
  return name != nullptr && *name != '\0' ? name : "/dev/ttyS0";
}

}  // namespace

int main(int argc, char** argv) {
  using dorvane::CommandLine;
  const CommandLine commandLine =
      dorvane::readCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (!commandLine.usageError.empty()) {
    std::fputs(dorvane::usageErrorLine(commandLine.usageError).c_str(), stderr);
    return 2;
  }
  switch (commandLine.action) {
    case CommandLine::Action::help:
      return writeOut(dorvane::helpText());
    case CommandLine::Action::version:
      return writeOut(dorvane::versionText());
    case CommandLine::Action::probe: {
      const std::optional<unsigned> first =
          commandLine.speedGiven ? std::optional<unsigned>(commandLine.speed) : std::nullopt;
      return dorvane::runProbe({commandLine.device, first}, std::cout);
    }
    case CommandLine::Action::run:
      break;
  }

  // The host's serial devices take port 1's device and cable setting from the environment.
  const std::string device = dorvane::port1Device(commandLine, port1FromEnvironment());
  setenv("DORVANE_COM1", device.c_str(), 1);
  if (commandLine.noDsr) setenv("DORVANE_COM1_NO_DSR", "1", 1);
  if (commandLine.noCts) setenv("DORVANE_COM1_NO_CTS", "1", 1);

  dorvane::Ending ending;
  {
    dorvane::Console console;
    dorvane::SerialLine line;
    ending = dorvane::runTracker(console, line, commandLine.speed);
  }
  // The console is given back by now, so the reason stands below the screen's error line.
  if (ending.byErrorTrap) {
    const std::string reason =
        ending.failure ? dorvane::failureReason(*ending.failure, device, commandLine.speed)
                       : "dorvane: " + device + ": an unexpected failure ended the run\n";
    std::fputs(reason.c_str(), stderr);
  }
  return ending.exitStatus;
}
