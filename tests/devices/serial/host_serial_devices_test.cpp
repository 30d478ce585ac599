// SPDX-License-Identifier: GPL-3.0-or-later
// The host's devices: port 1 and port 2 are the devices given for them (by default as the
// environment names them), and a device that is absent, no terminal or held by another program
// is not present.
#include "devices/serial/host_serial_devices.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "devices/serial/serial_line.h"
#include "devices/serial/tick_clock.h"
#include "devices/text/run_error.h"
#include "support/pty_pair.h"
#include "support/run_error_of.h"

namespace dorvane {
namespace {

const Text kSettings = "com1:4800,N,8,2,DS8";
constexpr int kWait = 10000;  // ms: generous, for things that should happen

using testing::errorOf;

// Port 1 is the far end of `radio`, port 2 a device that is not there.
HostPorts portsWith(const std::string& com1, const std::string& com2 = "/nonexistent/dorvane-tty") {
  HostPorts ports;
  ports.com1.device = com1;
  ports.com2.device = com2;
  return ports;
}

class HostSerialDevicesTest : public ::testing::Test {
 protected:
  testing::PtyPair radio;
  RealTickClock clock;
};

TEST_F(HostSerialDevicesTest, AbsentOrBusyDevicesAreUnavailable) {
  const int holder = ::open(radio.slavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  struct Row {
    const char* device;  // nullptr: the pty, held by another open file
    const char* settings;
  };
  const std::vector<Row> rows = {
      {nullptr, "com1:4800,N,8,2,DS8"},
      {"/nonexistent/dorvane-tty", "com1:4800,N,8,2,DS8"},
      {"/dev/null", "com1:4800,N,8,2,DS8"},  // no terminal device
      {nullptr, "com2:4800,N,8,2,DS8"},      // port 2
  };
  for (const Row& row : rows) {
    HostSerialDevices devices(portsWith(row.device ? row.device : radio.slavePath()));
    SerialLine line(devices, clock);
    EXPECT_EQ(errorOf([&] { line.openLine(row.settings); }), kDeviceUnavailable)
        << (row.device ? row.device : "held pty") << " " << row.settings;
    EXPECT_FALSE(line.isOpen());
  }
  ::close(holder);
  HostSerialDevices devices(portsWith(radio.slavePath()));
  SerialLine line(devices, clock);
  line.openLine(kSettings);
  EXPECT_TRUE(line.isOpen());
  // Held by this line now.
  SerialLine other(devices, clock);
  EXPECT_EQ(errorOf([&] { other.openLine(kSettings); }), kDeviceUnavailable);
}

// A process of its own session that has the terminal at `path` open: as its controlling
// terminal (as a shell has its own), or with O_NOCTTY (as a radio's or socat's pty is held).
// Named "pty-holder"; ends with the object.
class TerminalHolder {
 public:
  TerminalHolder(const std::string& path, bool asTerminal) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(release_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release_[1]);
      prctl(PR_SET_NAME, "pty-holder");
      setsid();
      const int fd = ::open(path.c_str(), O_RDWR | (asTerminal ? 0 : O_NOCTTY));
      // A controlling terminal stays one with no descriptor left open on it.
      if (asTerminal && fd >= 0) ::close(fd);
      const char byte = fd >= 0 ? 'y' : 'n';
      [[maybe_unused]] ssize_t n = ::write(ready[1], &byte, 1);
      char wait;
      n = ::read(release_[0], &wait, 1);
      _exit(0);
    }
    ::close(ready[1]);
    ::close(release_[0]);
    char byte = 0;
    opened_ = ::read(ready[0], &byte, 1) == 1 && byte == 'y';
    ::close(ready[0]);
  }
  ~TerminalHolder() {
    ::close(release_[1]);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  TerminalHolder(const TerminalHolder&) = delete;
  TerminalHolder& operator=(const TerminalHolder&) = delete;
  pid_t pid() const { return pid_; }
  bool opened() const { return opened_; }

 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
  bool opened_ = false;
};

// A pty that is another process's controlling terminal (a shell's) is in use, as a serial
// device open in another program is, and it is not opened: nothing is written to it. One that
// processes only have open, as a radio's or socat's, is taken.
TEST_F(HostSerialDevicesTest, APtyThatIsAProcesssTerminalIsInUse) {
  {
    TerminalHolder shell(radio.slavePath(), true);
    ASSERT_TRUE(shell.opened());
    HostSerialDevices devices(portsWith(radio.slavePath()));
    SerialLine line(devices, clock);
    try {
      line.openLine(kSettings);
      ADD_FAILURE() << "taken";
    } catch (const RunError& error) {
      EXPECT_EQ(error.number(), kDeviceUnavailable);
      const DeviceFailure* failure = error.failure();
      ASSERT_NE(failure, nullptr);
      EXPECT_EQ(failure->kind, DeviceFailure::Kind::inUse);
      EXPECT_EQ(failure->device, radio.slavePath());
      EXPECT_EQ(failure->holderPid, shell.pid());
      EXPECT_EQ(failure->holderName, "pty-holder");
    }
    EXPECT_FALSE(line.isOpen());
    EXPECT_EQ(radio.readMaster(1, 100), "");
  }
  testing::PtyPair relay;
  TerminalHolder socat(relay.slavePath(), false);
  ASSERT_TRUE(socat.opened());
  HostSerialDevices devices(portsWith(relay.slavePath()));
  SerialLine line(devices, clock);
  line.openLine(kSettings);
  line.sendText("AI0;");
  EXPECT_EQ(relay.readMaster(4, kWait), "AI0;");
}

TEST_F(HostSerialDevicesTest, PortTwoIsTheDeviceGivenForIt) {
  testing::PtyPair second;
  HostSerialDevices devices(portsWith(radio.slavePath(), second.slavePath()));
  SerialLine line(devices, clock);
  line.openLine("COM2: 9600, n, 8, 1");
  line.sendText("FB;");
  EXPECT_EQ(second.readMaster(3, kWait), "FB;");
}

TEST(HostPortsFrom, TheEnvironmentNamesTheDevicesAndTheirCables) {
  using Variables = std::map<std::string, std::string>;
  struct Row {
    Variables variables;
    HostPort com1, com2;
  };
  const std::vector<Row> rows = {
      {{}, {"/dev/ttyS0", {}}, {"/dev/ttyS1", {}}},
      {{{"DORVANE_COM1", ""}, {"DORVANE_COM2", ""}}, {"/dev/ttyS0", {}}, {"/dev/ttyS1", {}}},
      {{{"DORVANE_COM1", "/dev/ttyUSB0"}}, {"/dev/ttyUSB0", {}}, {"/dev/ttyS1", {}}},
      {{{"DORVANE_COM2", "/tmp/radio"}}, {"/dev/ttyS0", {}}, {"/tmp/radio", {}}},
      {{{"DORVANE_COM1_NO_DSR", "yes"}, {"DORVANE_COM2_NO_CTS", "1"}},
       {"/dev/ttyS0", {true, false}},
       {"/dev/ttyS1", {false, true}}},
      {{{"DORVANE_COM1_NO_CTS", "on"}, {"DORVANE_COM2_NO_DSR", "no"}},
       {"/dev/ttyS0", {false, true}},
       {"/dev/ttyS1", {}}},
  };
  for (const Row& row : rows) {
    const HostPorts ports = hostPortsFrom([&](const char* name) -> const char* {
      const auto found = row.variables.find(name);
      return found == row.variables.end() ? nullptr : found->second.c_str();
    });
    for (const auto& [port, got, want] :
         {std::tuple{1, ports.com1, row.com1}, std::tuple{2, ports.com2, row.com2}}) {
      SCOPED_TRACE(::testing::PrintToString(row.variables) + " port " + std::to_string(port));
      EXPECT_EQ(got.device, want.device);
      EXPECT_EQ(got.cable.noDsr, want.cable.noDsr);
      EXPECT_EQ(got.cable.noCts, want.cable.noCts);
    }
  }
}

}  // namespace
}  // namespace dorvane
