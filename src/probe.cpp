// SPDX-License-Identifier: GPL-3.0-or-later
// Probing serial devices for a radio: open each as a serial port, look at the modem lines, ask
// "ID;" at each speed, put everything back.
#include "probe.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <span>
#include <utility>

#include "command_line.h"
#include "devices/serial/host_serial_devices.h"
#include "devices/serial/line_speeds.h"
#include "devices/serial/parmrk_decoder.h"
#include "devices/text/run_error.h"
#include "failure_reason.h"
#include "kenwood/commands.h"
#include "kenwood/radio_id.h"

namespace dorvane {

namespace {

// How long each speed waits for the answer to "ID;".
constexpr std::chrono::milliseconds kAnswerTime{500};
// How soon a query the device did not take at once is offered again.
constexpr std::chrono::milliseconds kRetry{10};
// What is still coming in after a speed change, for this many characters, is dropped.
constexpr int kDroppedCharacters = 2;

// One character of the probe's frame on the wire: a start bit, 8 data bits, 2 stop bits.
std::chrono::nanoseconds characterTime(unsigned speed) {
  return std::chrono::nanoseconds(std::chrono::seconds(11)) / speed;
}

// The clock's wake-up descriptor `fd` (-1 for none), for a wait that ends at a time of the clock.
std::span<const int> clockFds(const int& fd) {
  return fd >= 0 ? std::span<const int>(&fd, 1) : std::span<const int>();
}

// The probe's frame: 8 data bits, no parity, 2 stop bits.
LineSettings probeSettings(unsigned speed) {
  LineSettings settings;
  settings.speed = speed;
  settings.parity = 'N';
  settings.dataBits = 8;
  settings.stopBits = 2;
  return settings;
}

struct Lines {
  bool known = false;  // false: the device has no modem lines
  bool dsr = false;
  bool cts = false;
  bool cd = false;
};

// A port opened for probing; the destructor puts DTR and RTS back as found, and the port its
// settings as it is released.
class ProbedDevice {
 public:
  explicit ProbedDevice(std::unique_ptr<SerialPort> port)
      : port_(std::move(port)), found_(port_->foundOutputLines()) {}
  ~ProbedDevice() {
    port_->discardInput();
    port_->discardOutput();
    if (port_->hasModemLines()) {
      port_->setDtr(found_.dtr);
      port_->setRts(found_.rts);
    }
  }
  ProbedDevice(const ProbedDevice&) = delete;
  ProbedDevice& operator=(const ProbedDevice&) = delete;

  // DTR and RTS on, as dorvane has them: many interfaces take their power from them.
  void raiseOutputs() {
    port_->setDtr(true);
    port_->setRts(true);
  }

  Lines lines() {
    if (!port_->hasModemLines()) return {};
    const ModemLines lines = port_->modemLines();
    return {true, lines.dsr, lines.cts, lines.cd};
  }

  // Raw 8 data bits, no parity, 2 stop bits at the speed, no flow control; false when the device
  // does not take it.
  bool setSpeed(unsigned speed) {
    try {
      port_->configure(probeSettings(speed));
      return true;
    } catch (const RunError&) {
      return false;
    }
  }

  // Reads and drops what comes in until `until`, as the rest of what was on its way at the speed
  // before; false when the device went away.
  bool drop(TickClock& clock, TickClock::TimePoint until) {
    const int wakeFd = clock.wakeFd();
    std::string dropped;
    while (clock.now() < until) {
      const WaitEnd end = port_->waitUntilReadable(clockFds(wakeFd), clock.timeLeft(until));
      if (end == WaitEnd::vanished) return false;
      if (end != WaitEnd::readable) continue;
      unsigned char buffer[256];
      const IoResult read = port_->readNow(buffer, sizeof buffer);
      if (read.status == IoStatus::vanished) return false;
      unmark(buffer, read.count, dropped);
      dropped.clear();
    }
    return true;
  }

  // Sends "ID;" and collects what comes back until an ID answer is in or the answer time is up.
  std::string ask(TickClock& clock, bool& vanished) {
    port_->discardInput();
    port_->discardOutput();
    constexpr std::string_view kQuery = kenwood::kIdQuery;
    const TickClock::TimePoint until = clock.now() + kAnswerTime;
    const int wakeFd = clock.wakeFd();
    std::size_t sent = 0;
    std::string received;
    vanished = false;
    while (clock.now() < until) {
      if (sent < kQuery.size()) {
        const IoResult wrote = port_->writeNow(
            reinterpret_cast<const unsigned char*>(kQuery.data()) + sent, kQuery.size() - sent);
        if (wrote.status == IoStatus::vanished) {
          vanished = true;
          break;
        }
        sent += wrote.count;
      }
      WaitTime wait = clock.timeLeft(until);
      if (sent < kQuery.size()) {
        wait = wait ? std::min<std::chrono::nanoseconds>(*wait, kRetry) : kRetry;
      }
      const WaitEnd end = port_->waitUntilReadable(clockFds(wakeFd), wait);
      if (end == WaitEnd::vanished) {
        vanished = true;
        break;
      }
      if (end != WaitEnd::readable) continue;
      unsigned char buffer[256];
      const IoResult read = port_->readNow(buffer, sizeof buffer);
      if (read.status == IoStatus::vanished) {
        vanished = true;
        break;
      }
      unmark(buffer, read.count, received);
      if (kenwood::findIdAnswer(received)) break;
    }
    // What is still on its way out goes no further: the next speed starts clean.
    port_->discardOutput();
    return received;
  }

 private:
  // The port marks damaged characters in-band; the probe shows each as the 0 byte a device
  // gives for one when it does not mark them.
  void unmark(const unsigned char* raw, std::size_t count, std::string& into) {
    chars_.clear();
    marks_.decode(raw, count, chars_);
    for (const ReceivedChar& c : chars_) {
      into.push_back(c.damaged ? '\0' : static_cast<char>(c.value));
    }
  }

  std::unique_ptr<SerialPort> port_;
  const OutputLines found_;
  ParmrkDecoder marks_;
  std::vector<ReceivedChar> chars_;
};

std::string lineWord(const char* name, bool on) {
  return std::string(name) + (on ? " on" : " off");
}

std::string linesText(const Lines& lines) {
  if (!lines.known) return "none";
  return lineWord("DSR", lines.dsr) + ", " + lineWord("CTS", lines.cts) + ", " +
         lineWord("CD", lines.cd);
}

// Received bytes as a reader can see them: printable ASCII as it is, the rest as \xNN.
std::string shown(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes.substr(0, 40)) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      text.push_back(static_cast<char>(c));
    } else {
      text += "\\x";
      text.push_back(digits[c >> 4]);
      text.push_back(digits[c & 15]);
    }
  }
  return bytes.size() > 40 ? text + "..." : text;
}

// Why a device cannot be probed, as dorvane would say it; a missing device goes without the hint
// to probe.
std::string probeReason(const DeviceFailure& failure) {
  if (failure.kind == DeviceFailure::Kind::osRefused && failure.osError != EACCES &&
      failure.osError != EPERM) {
    return std::strerror(failure.osError);
  }
  return deviceReason(failure);
}

std::vector<std::string> entries(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name.compare(0, prefix.size(), prefix) != 0) continue;
    names.push_back(name);
  }
  closedir(d);
  // Number order: ttyS2 before ttyS10.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return names;
}

// The kernel driver behind the tty NAME: the first one up its device's chain in /sys that is
// not of the serial core's own bus.
std::string driverOf(const std::string& name) {
  std::string device = "/sys/class/tty/" + name + "/device";
  for (int level = 0; level < 4; ++level, device += "/..") {
    char target[512];
    const ssize_t length = readlink((device + "/driver").c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    const std::string driver(target, static_cast<std::size_t>(length));
    if (driver.find("/serial-base/") != std::string::npos) continue;
    return driver.substr(driver.rfind('/') + 1);
  }
  return "";
}

// The host's serial ports and its termios devices, refused as a run refuses them.
class HostProbe : public ProbeHost {
 public:
  explicit HostProbe(std::vector<int> terminalFds) : terminalFds_(std::move(terminalFds)) {}
  std::vector<SerialPortInfo> serialPorts() override { return hostSerialPorts(); }
  std::unique_ptr<SerialDevices> devicesFor(const std::string& path) override {
    HostPorts ports;
    ports.com1 = HostPort{path, {}};
    return std::make_unique<HostSerialDevices>(std::move(ports), terminalFds_);
  }

 private:
  std::vector<int> terminalFds_;
};

std::string holderText(const DeviceHolder& holder) {
  return (holder.name.empty() ? "another program" : holder.name) + " (pid " +
         std::to_string(holder.pid) + ")";
}

// The ports as a list, opening none; the exit status.
int listPorts(const std::vector<SerialPortInfo>& ports, std::ostream& out) {
  if (ports.empty()) {
    out << "no serial devices found" << std::endl;
    return 1;
  }
  for (const SerialPortInfo& port : ports) {
    out << port.device;
    if (!port.byId.empty()) out << " (" << port.byId << ")";
    out << ": driver " << (port.driver.empty() ? "unknown" : port.driver);
    if (port.user) out << ", in use by " << holderText(*port.user);
    out << std::endl;
  }
  out << "none opened; to ask the radio on a port for its ID: dorvane --probe DEVICE..."
      << std::endl
      << "(dorvane --probe --all asks on every port listed; opening a port raises DTR and RTS)"
      << std::endl;
  return 0;
}

// A /dev/ttyS port the machine has no UART behind: /sys gives its type as 0 (unknown).
bool absentUart(const std::string& device) {
  const std::string prefix = "/dev/ttyS";
  if (device.compare(0, prefix.size(), prefix) != 0) return false;
  std::ifstream type("/sys/class/tty/" + device.substr(5) + "/type");
  int code = -1;
  return type >> code && code == 0;
}

}  // namespace

bool probePort(SerialDevices& devices, const std::string& device, bool listed,
               const std::vector<unsigned>& speeds, TickClock& clock, std::ostream& out) {
  std::unique_ptr<SerialPort> port;
  try {
    port = devices.openPort(1);
  } catch (const RunError& error) {
    const DeviceFailure* failure = error.failure();
    if (failure == nullptr) throw;
    // A listed ttyS port without its UART is no device of this machine.
    const int os = failure->osError;
    if (listed && failure->kind == DeviceFailure::Kind::osRefused &&
        (os == EIO || os == ENXIO || os == ENODEV)) {
      return false;
    }
    out << device << ": cannot open: " << probeReason(*failure) << std::endl;
    return false;
  }
  if (port == nullptr) return false;

  ProbedDevice probed(std::move(port));
  probed.raiseOutputs();
  out << device << ": opens, modem lines: " << linesText(probed.lines()) << std::endl;
  std::optional<unsigned> lineSpeed;  // the speed the line was last set to
  for (unsigned speed : speeds) {
    out << device << ": ID; at " << speed << " bit/s: " << std::flush;
    if (!probed.setSpeed(speed)) {
      out << "the device does not take this speed" << std::endl;
      continue;
    }
    // What was on its way at the speed before is no answer at this one.
    const unsigned slower = std::min(speed, lineSpeed.value_or(speed));
    lineSpeed = speed;
    bool vanished = !probed.drop(clock, clock.now() + kDroppedCharacters * characterTime(slower));
    std::string received;
    if (!vanished) received = probed.ask(clock, vanished);
    std::optional<std::string> code = kenwood::findIdAnswer(received);
    if (code && !vanished) {
      // Asked once more: only a radio at this speed answers again.
      const std::optional<std::string> again = kenwood::findIdAnswer(probed.ask(clock, vanished));
      if (!again && !vanished) {
        out << "ID" << *code << "; but no answer when asked again" << std::endl;
        continue;
      }
      code = again;
    }
    if (code) {
      const std::string name = kenwood::radioName(*code);
      out << "ID" << *code << "; " << name << std::endl;
      const Lines lines = probed.lines();
      Settings found;
      found.device = device;
      found.speed = speed;
      found.speedGiven = true;
      if (lines.known && !lines.dsr) found.noDsr = true;
      if (lines.known && !lines.cts) found.noCts = true;
      out << device << ": " << name << " answers at " << speed
          << " bit/s; run: " << commandText(found) << std::endl;
      out << device << ": or put these lines in the settings file:\n"
          << settingsText(found) << std::flush;
      return true;
    }
    if (vanished) {
      out << "the device went away" << std::endl;
      return false;
    }
    out << (received.empty() ? "no answer" : "no ID in '" + shown(received) + "'") << std::endl;
  }
  out << device << ": no radio answered" << std::endl;
  return false;
}

std::vector<unsigned> probeSpeeds(std::optional<unsigned> first) {
  // The usual speed and those above it first, then those below it, nearest first.
  std::vector<unsigned> speeds;
  for (unsigned speed : offeredSpeeds()) {
    if (speed >= kUsualSpeed) speeds.push_back(speed);
  }
  const std::vector<unsigned> offered = offeredSpeeds();
  for (auto speed = offered.rbegin(); speed != offered.rend(); ++speed) {
    if (*speed < kUsualSpeed) speeds.push_back(*speed);
  }
  if (first) {
    speeds.erase(std::remove(speeds.begin(), speeds.end(), *first), speeds.end());
    speeds.insert(speeds.begin(), *first);
  }
  return speeds;
}

std::vector<SerialPortInfo> hostSerialPorts() {
  std::vector<SerialPortInfo> ports;
  std::set<std::string> seen;  // the devices themselves, so a by-id link and its target count once
  auto add = [&](const std::string& path, const std::string& byId) {
    char* real = realpath(path.c_str(), nullptr);
    const std::string target = real != nullptr ? real : path;
    free(real);
    if (!seen.insert(target).second || absentUart(target)) return;
    const std::string name = target.substr(target.rfind('/') + 1);
    ports.push_back({target, byId, driverOf(name), findDeviceHolder(target)});
  };
  const std::string byId = "/dev/serial/by-id/";
  for (const std::string& name : entries(byId, "")) add(byId + name, byId + name);
  for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
    for (const std::string& name : entries("/dev", prefix)) add("/dev/" + name, "");
  }
  return ports;
}

int runProbe(const ProbeRequest& request, ProbeHost& host, TickClock& clock, std::ostream& out) {
  const std::vector<unsigned> speeds = probeSpeeds(request.firstSpeed);
  bool answered = false;
  if (!request.devices.empty()) {
    for (const std::string& device : request.devices) {
      if (probePort(*host.devicesFor(device), device, false, speeds, clock, out)) answered = true;
    }
    return answered ? 0 : 1;
  }
  const std::vector<SerialPortInfo> ports = host.serialPorts();
  if (!request.all) return listPorts(ports, out);
  if (ports.empty()) {
    out << "no serial devices found" << std::endl;
    return 1;
  }
  out << "--all: opening each of the " << ports.size()
      << " serial ports found in turn, DTR and RTS on, ID; at each speed" << std::endl;
  for (const SerialPortInfo& port : ports) {
    const std::string& device = port.byId.empty() ? port.device : port.byId;
    if (probePort(*host.devicesFor(device), device, true, speeds, clock, out)) answered = true;
  }
  if (!answered) out << "no radio answered on any serial device" << std::endl;
  return answered ? 0 : 1;
}

int runProbe(const ProbeRequest& request, TickClock& clock, std::ostream& out) {
  HostProbe host(request.terminalFds);
  return runProbe(request, host, clock, out);
}

}  // namespace dorvane
