// Probing serial devices for a radio: open without waiting, look at the modem lines, ask "ID;" at
// each speed, put everything back.
#include "probe.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>

#include "devices/serial/open_failure.h"
#include "devices/serial/termios_speed.h"
#include "devices/text/run_error.h"
#include "failure_reason.h"
#include "kenwood/commands.h"
#include "kenwood/radio_id.h"

#ifdef __linux__
#include <linux/serial.h>
#endif

namespace dorvane {

namespace {

using Clock = std::chrono::steady_clock;

// How long each speed waits for the answer to "ID;".
constexpr std::chrono::milliseconds kAnswerTime{500};

struct Lines {
  bool known = false;  // false: the device has no modem lines
  bool dsr = false;
  bool cts = false;
  bool cd = false;
};

// A device opened for probing; the destructor puts back its settings and DTR and RTS as found.
class ProbedDevice {
 public:
  ProbedDevice(int fd, const termios& found) : fd_(fd), found_(found) {
    int lines = 0;
    hasLines_ = ioctl(fd_, TIOCMGET, &lines) == 0;
    foundLines_ = lines;
  }
  ~ProbedDevice() {
    tcflush(fd_, TCIOFLUSH);
    tcsetattr(fd_, TCSANOW, &found_);
    if (hasLines_) {
      for (int line : {TIOCM_DTR, TIOCM_RTS}) {
        ioctl(fd_, (foundLines_ & line) != 0 ? TIOCMBIS : TIOCMBIC, &line);
      }
    }
    ::close(fd_);  // also gives up the lock
  }
  ProbedDevice(const ProbedDevice&) = delete;
  ProbedDevice& operator=(const ProbedDevice&) = delete;

  // DTR and RTS on, as dorvane has them: many interfaces take their power from them.
  void raiseOutputs() {
    if (!hasLines_) return;
    int both = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd_, TIOCMBIS, &both);
  }

  Lines lines() const {
    int lines = 0;
    if (!hasLines_ || ioctl(fd_, TIOCMGET, &lines) != 0) return {};
    return {true, (lines & TIOCM_DSR) != 0, (lines & TIOCM_CTS) != 0, (lines & TIOCM_CD) != 0};
  }

  // Raw 8 data bits, no parity, 2 stop bits at the speed, no flow control; false when the device
  // does not take it.
  bool setSpeed(unsigned speed) {
    const std::optional<speed_t> code = termiosSpeed(speed);
    if (!code) return false;
    termios t = found_;
    cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CRTSCTS);
    t.c_cflag |= CS8 | CSTOPB | CLOCAL | CREAD;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (cfsetispeed(&t, *code) != 0 || cfsetospeed(&t, *code) != 0) return false;
    if (tcsetattr(fd_, TCSANOW, &t) != 0) return false;
    termios got{};
    return tcgetattr(fd_, &got) == 0 && cfgetospeed(&got) == *code;
  }

  // Sends "ID;" and collects what comes back until an ID answer is in or the time is up.
  std::string ask(Clock::time_point until, bool& vanished) {
    tcflush(fd_, TCIOFLUSH);
    constexpr std::string_view kQuery = kenwood::kIdQuery;
    std::size_t sent = 0;
    std::string received;
    vanished = false;
    while (Clock::now() < until) {
      if (sent < kQuery.size()) {
        const ssize_t n = ::write(fd_, kQuery.data() + sent, kQuery.size() - sent);
        if (n > 0) sent += static_cast<std::size_t>(n);
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
          vanished = true;
          break;
        }
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      pollfd watch{fd_, static_cast<short>(POLLIN | (sent < kQuery.size() ? POLLOUT : 0)), 0};
      const int ready = poll(&watch, 1, static_cast<int>(std::max<long long>(left, 0) + 1));
      if (ready < 0 && errno != EINTR) break;
      if (ready <= 0) continue;
      if ((watch.revents & POLLIN) != 0) {
        char buffer[256];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
          vanished = true;
          break;
        }
        if (kenwood::findIdAnswer(received)) break;
      } else if ((watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        vanished = true;
        break;
      }
    }
    // What is still on its way out goes no further: the next speed starts clean.
    tcflush(fd_, TCOFLUSH);
    return received;
  }

 private:
  const int fd_;
  const termios found_;
  bool hasLines_ = false;
  int foundLines_ = 0;
};

std::string lineWord(const char* name, bool on) {
  return std::string(name) + (on ? " on" : " off");
}

std::string linesText(const Lines& lines) {
  if (!lines.known) return "none";
  return lineWord("DSR", lines.dsr) + ", " + lineWord("CTS", lines.cts) + ", " +
         lineWord("CD", lines.cd);
}

// A device name as the shell takes it back.
std::string shellWord(const std::string& word) {
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string("/._-+:,=@%").find(c) != std::string::npos;
  });
  if (plain) return word;
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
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

// A /dev/ttyS port the machine has no UART behind: it is listed but not there.
bool absentUart(int fd) {
#ifdef TIOCGSERIAL
  serial_struct info{};
  if (ioctl(fd, TIOCGSERIAL, &info) == 0) return info.type == PORT_UNKNOWN;
#endif
  (void)fd;
  return false;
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

// Probes one device; true when a radio answered.
bool probeDevice(const std::string& device, bool listed, const std::vector<unsigned>& speeds,
                 std::ostream& out) {
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    // A listed ttyS port without its UART is no device of this machine.
    if (listed && (error == EIO || error == ENXIO || error == ENODEV)) return false;
    out << device << ": cannot open: " << probeReason(openFailure(device, error)) << std::endl;
    return false;
  }
  termios found{};
  if (tcgetattr(fd, &found) != 0) {
    ::close(fd);
    DeviceFailure failure;
    failure.kind = DeviceFailure::Kind::notSerial;
    out << device << ": cannot open: " << probeReason(failure) << std::endl;
    return false;
  }
  if (listed && absentUart(fd)) {
    ::close(fd);
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    out << device << ": cannot open: " << probeReason(heldFailure(device)) << std::endl;
    return false;
  }

  ProbedDevice probed(fd, found);
  probed.raiseOutputs();
  out << device << ": opens, modem lines: " << linesText(probed.lines()) << std::endl;
  for (unsigned speed : speeds) {
    out << device << ": ID; at " << speed << " bit/s: " << std::flush;
    if (!probed.setSpeed(speed)) {
      out << "the device does not take this speed" << std::endl;
      continue;
    }
    bool vanished = false;
    const std::string received = probed.ask(Clock::now() + kAnswerTime, vanished);
    if (const std::optional<std::string> code = kenwood::findIdAnswer(received)) {
      const std::string name = kenwood::radioName(*code);
      out << "ID" << *code << "; " << name << std::endl;
      const Lines lines = probed.lines();
      out << device << ": " << name << " answers at " << speed << " bit/s; run: "
          << dorvaneCommand(device, speed, lines.known && !lines.dsr, lines.known && !lines.cts)
          << std::endl;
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

}  // namespace

std::vector<unsigned> probeSpeeds(std::optional<unsigned> first) {
  std::vector<unsigned> speeds = {4800, 9600, 19200, 38400, 57600, 115200, 2400, 1200};
  if (first) {
    speeds.erase(std::remove(speeds.begin(), speeds.end(), *first), speeds.end());
    speeds.insert(speeds.begin(), *first);
  }
  return speeds;
}

std::vector<std::string> hostSerialDeviceNames() {
  std::vector<std::string> names;
  std::set<std::string> seen;  // the devices themselves, so a by-id link and its target count once
  auto add = [&](const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    const std::string target = real != nullptr ? real : path;
    free(real);
    if (seen.insert(target).second) names.push_back(path);
  };
  for (const std::string& name : entries("/dev/serial/by-id", "")) add("/dev/serial/by-id/" + name);
  for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
    for (const std::string& name : entries("/dev", prefix)) add("/dev/" + name);
  }
  return names;
}

std::string dorvaneCommand(const std::string& device, unsigned speed, bool dsrOff, bool ctsOff) {
  std::string command = "dorvane --speed " + std::to_string(speed);
  if (dsrOff) command += " --no-dsr";
  if (ctsOff) command += " --no-cts";
  return command + " " + shellWord(device);
}

int runProbe(const ProbeRequest& request, std::ostream& out) {
  const std::vector<unsigned> speeds = probeSpeeds(request.firstSpeed);
  if (request.device) return probeDevice(*request.device, false, speeds, out) ? 0 : 1;
  const std::vector<std::string> devices = hostSerialDeviceNames();
  bool answered = false;
  for (const std::string& device : devices) {
    if (probeDevice(device, true, speeds, out)) answered = true;
  }
  if (devices.empty()) out << "no serial devices found" << std::endl;
  if (!answered && !devices.empty()) out << "no radio answered on any serial device" << std::endl;
  return answered ? 0 : 1;
}

}  // namespace dorvane
