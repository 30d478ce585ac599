// The host's devices: port 1 and port 2 are the devices named by DORVANE_COM1 and DORVANE_COM2,
// and a device that is absent, no terminal or held by another program is not present.
#include "devices/serial/host_serial_devices.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "devices/serial/serial_line.h"
#include "devices/text/run_error.h"
#include "support/pty_pair.h"
#include "support/run_error_of.h"

namespace dorvane {
namespace {

const Text kSettings = "com1:4800,N,8,2,DS8";
constexpr int kWait = 10000;  // ms: generous, for things that should happen

using testing::errorOf;

class HostSerialDevicesTest : public ::testing::Test {
 protected:
  HostSerialDevicesTest() {
    setenv("DORVANE_COM1", radio.slavePath().c_str(), 1);
    setenv("DORVANE_COM2", "/nonexistent/dorvane-tty", 1);
  }

  testing::PtyPair radio;
  SerialLine line;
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
      {nullptr, "com2:4800,N,8,2,DS8"},      // DORVANE_COM2
  };
  for (const Row& row : rows) {
    setenv("DORVANE_COM1", row.device ? row.device : radio.slavePath().c_str(), 1);
    EXPECT_EQ(errorOf([&] { line.openLine(row.settings); }), kDeviceUnavailable)
        << (row.device ? row.device : "held pty") << " " << row.settings;
    EXPECT_FALSE(line.isOpen());
  }
  ::close(holder);
  setenv("DORVANE_COM1", radio.slavePath().c_str(), 1);
  line.openLine(kSettings);
  EXPECT_TRUE(line.isOpen());
  // Held by this line now.
  SerialLine other;
  EXPECT_EQ(errorOf([&] { other.openLine(kSettings); }), kDeviceUnavailable);
}

TEST_F(HostSerialDevicesTest, PortTwoIsTheDeviceInDorvaneCom2) {
  testing::PtyPair second;
  setenv("DORVANE_COM2", second.slavePath().c_str(), 1);
  line.openLine("COM2: 9600, n, 8, 1");
  line.sendText("FB;");
  EXPECT_EQ(second.readMaster(3, kWait), "FB;");
}

TEST(HostDevicePath, AnUnsetOrEmptyVariableNamesTheFirstOrSecondSerialPort) {
  struct Row {
    int port;
    const char* value;  // nullptr: unset
    const char* path;
  };
  const std::vector<Row> rows = {
      {1, nullptr, "/dev/ttyS0"},
      {2, nullptr, "/dev/ttyS1"},
      {1, "", "/dev/ttyS0"},
      {2, "", "/dev/ttyS1"},
      {1, "/dev/ttyUSB0", "/dev/ttyUSB0"},
      {2, "/tmp/radio", "/tmp/radio"},
  };
  for (const Row& row : rows) {
    const char* name = row.port == 2 ? "DORVANE_COM2" : "DORVANE_COM1";
    const char* other = row.port == 2 ? "DORVANE_COM1" : "DORVANE_COM2";
    if (row.value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, row.value, 1);
    }
    setenv(other, "/dev/other", 1);
    EXPECT_EQ(hostDevicePath(row.port), row.path)
        << name << "=" << (row.value ? row.value : "(unset)");
  }
  unsetenv("DORVANE_COM1");
  unsetenv("DORVANE_COM2");
}

}  // namespace
}  // namespace dorvane
