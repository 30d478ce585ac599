// dorvane: keeps VFO B of a Kenwood transceiver at a fixed offset from VFO A.
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "devices/console/console.h"
#include "devices/serial/serial_line.h"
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
    case CommandLine::Action::run:
      break;
  }

  // The host's serial devices take port 1's device and cable setting from the environment.
  const std::string device = dorvane::port1Device(commandLine, port1FromEnvironment());
  setenv("DORVANE_COM1", device.c_str(), 1);
  if (commandLine.noDsr) setenv("DORVANE_COM1_NO_DSR", "1", 1);
  if (commandLine.noCts) setenv("DORVANE_COM1_NO_CTS", "1", 1);

  dorvane::Console console;
  dorvane::SerialLine line;
  return dorvane::runTracker(console, line, commandLine.speed).exitStatus;
}
