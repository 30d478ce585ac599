// SPDX-License-Identifier: GPL-3.0-or-later
// dorvane: keeps VFO B of a Kenwood transceiver at a fixed offset from VFO A.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "command_line.h"
#include "devices/console/console.h"
#include "devices/console/terminal.h"
#include "devices/serial/cable_port.h"
#include "devices/serial/host_serial_devices.h"
#include "devices/serial/serial_line.h"
#include "devices/serial/termios_device.h"
#include "devices/serial/tick_clock.h"
#include "failure_reason.h"
#include "probe.h"
#include "rigctld/rigctl_server.h"
#include "settings_file.h"
#include "tracker/line_guest.h"
#include "tracker/tracker.h"
#include "traffic_log/traffic_log.h"

namespace {

// Writes the text to standard output; the exit status: 0, or 1 when it could not be written.
int writeOut(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// A line of a run without a screen, on stderr.
void tellLine(const std::string& line) {
  std::fputs(("dorvane: " + line + "\n").c_str(), stderr);
}

// Standard input, output and error opened on /dev/null where they are closed, so that no device
// opened later takes their numbers: the lines meant for stderr must never reach the radio.
void openStandardFds() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

const char* signalName(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

}  // namespace

int main(int argc, char** argv) {
  using dorvane::Settings;
  Settings settings =
      dorvane::readCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  std::string usageError = settings.usageError;
  // A run reads the settings file under the command line; --probe, --help and --version do not.
  if (usageError.empty() && settings.action == Settings::Action::run && !settings.noConfig) {
    const std::string path =
        settings.config
            ? *settings.config
            : dorvane::defaultSettingsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    usageError = dorvane::loadSettings(path, settings.config.has_value(), settings);
  }
  if (usageError.empty()) {
    usageError = dorvane::environmentUsageError(settings, std::getenv("DORVANE_COM1"));
  }
  if (usageError.empty()) usageError = dorvane::runUsageError(settings);
  if (!usageError.empty()) {
    std::fputs(dorvane::usageErrorLine(usageError).c_str(), stderr);
    return 2;
  }
  dorvane::RealTickClock clock;
  switch (settings.action) {
    case Settings::Action::help:
      return writeOut(dorvane::helpText());
    case Settings::Action::version:
      return writeOut(dorvane::versionText());
    case Settings::Action::probe: {
      const std::optional<unsigned> first =
          settings.speedGiven ? std::optional<unsigned>(settings.speed) : std::nullopt;
      // A probe ended by a signal leaves the device as it found it.
      dorvane::restoreFoundSettingsOnStopSignals();
      return dorvane::runProbe(
          {settings.devices, settings.all, first, {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}},
          clock, std::cout);
    }
    case Settings::Action::run:
      break;
  }
  // The keys come from the terminal on standard input: without one, nothing but a signal could
  // end a run with a screen. Without a screen the stop signals end it, and stdin is not read.
  const bool screen = !settings.noScreen;
  if (!screen) openStandardFds();
  if (screen && isatty(STDIN_FILENO) == 0) {
    std::fputs("dorvane: standard input is not a terminal\n", stderr);
    return 2;
  }

  dorvane::HostPorts ports =
      dorvane::hostPortsFrom([](const char* name) { return std::getenv(name); });
  ports.com1 = dorvane::port1(settings, ports.com1);
  const std::string& device = ports.com1.device;

  // The log opens before the terminal is taken over, so a refusal is a usage error.
  std::unique_ptr<dorvane::TrafficLog> log;
  if (settings.log) {
    try {
      log = std::make_unique<dorvane::TrafficLog>(*settings.log, clock, device);
    } catch (const dorvane::LogRefused& error) {
      std::fputs(dorvane::usageErrorLine(error.what()).c_str(), stderr);
      return 2;
    }
  }

  // The rigctl service listens before the terminal is taken over, so a refusal is one stderr line.
  std::unique_ptr<dorvane::RigctlServer> rigctld;
  if (settings.rigctld) {
    try {
      rigctld = std::make_unique<dorvane::RigctlServer>(*settings.rigctld,
                                                        [&clock] { return clock.now(); });
    } catch (const dorvane::ListenError& error) {
      std::fprintf(stderr, "dorvane: %s\n", error.what());
      return 1;
    }
    if (!screen) tellLine("serving Hamlib NET rigctl on " + dorvane::listenAddressText(*settings.rigctld));
    if (const std::string warning = rigctld->networkWarning(); !warning.empty()) {
      std::fprintf(stderr, "%s\n", warning.c_str());
    }
  }

  // The guests that share the radio's line with the tracker.
  std::vector<dorvane::LineGuest*> guests;
  if (log) guests.push_back(log.get());
  if (rigctld) guests.push_back(rigctld.get());

  dorvane::Ending ending;
  int stopSignal = 0;
  {
    // A run ended by a signal leaves the serial device as it found it, as it does the terminal.
    // Without a screen the first SIGTERM, SIGINT or SIGHUP ends the run as Alt-X does (the
    // transmitter unkeyed, the line drained and closed), and a second, or SIGQUIT, at once.
    std::unique_ptr<dorvane::Console> console;
    if (screen) {
      dorvane::Terminal::alsoRestoreOnSignals(&dorvane::restoreFoundSettingsNow);
      console = std::make_unique<dorvane::Console>();
    } else {
      dorvane::restoreFoundSettingsOnStopSignals();
      console = std::make_unique<dorvane::Console>(dorvane::Console::NoScreen{});
    }
    // The console's own terminal is never taken for the radio's port.
    dorvane::HostSerialDevices devices(ports, {console->inputFd(), console->outputFd()});
    dorvane::SerialLine line(devices, clock);
    dorvane::TrackerSetup setup{settings.speed, device, guests,
                                settings.pace.value_or(dorvane::defaultPace(settings.speed))};
    if (settings.txLimit) setup.txLimit = std::chrono::seconds(*settings.txLimit);
    setup.trackFromStart = settings.track;
    // The setting is VFO B from VFO A; the tracker keeps VFO A minus VFO B.
    if (settings.trackOffset) setup.startOffset = -static_cast<double>(*settings.trackOffset);
    if (!screen) setup.statusLine = tellLine;
    setup.push = settings.push.value_or(false);
    ending = dorvane::runTracker(*console, line, setup);
    stopSignal = console->stopSignal();
  }
  if (stopSignal != 0) tellLine(std::string(signalName(stopSignal)) + ": the run has ended");
  // The console is given back by now, so the reason stands below the screen's error line.
  if (ending.byErrorTrap) {
    const std::string reason =
        ending.failure ? dorvane::failureReason(*ending.failure, device, settings.speed)
                       : "dorvane: " + device + ": an unexpected failure ended the run\n";
    std::fputs(reason.c_str(), stderr);
  }
  // A log that failed on the way has cost the run nothing; it is told of once, at the end.
  if (log) {
    log->close();
    if (const std::string failure = log->failure(); !failure.empty()) {
      std::fputs(("dorvane: the log " + *settings.log + ": " + failure + "\n").c_str(), stderr);
    }
  }
  return ending.exitStatus;
}
