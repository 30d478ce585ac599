// SPDX-License-Identifier: GPL-3.0-or-later
// The host's devices: port 1 and port 2 are the devices given for them (by default as the
// environment names them), and a device that is absent, no terminal or held by another program
// is not present.
#include "devices/serial/host_serial_devices.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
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
