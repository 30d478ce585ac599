// SPDX-License-Identifier: GPL-3.0-or-later
// The termios port on a real pseudo-terminal: every line speed sets the device up, and closing
// puts back the settings the device had before.
#include "devices/serial/termios_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "devices/serial/host_serial_devices.h"
#include "devices/serial/serial_line.h"
#include "devices/serial/tick_clock.h"
#include "support/pty_pair.h"

namespace dorvane {
namespace {

constexpr int kWait = 10000;  // ms: generous, for things that should happen

class TermiosPortTest : public ::testing::Test {
 protected:
  // The settings of the line's end of the pty, as any program opening it would find them.
  termios deviceSettings() {
    termios t{};
    const int fd = ::open(radio.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(tcgetattr(fd, &t), 0);
    ::close(fd);
    return t;
  }

  testing::PtyPair radio;
  HostSerialDevices devices{HostPorts{{radio.slavePath(), {}}}};
  RealTickClock clock;
  SerialLine line{devices, clock};
};

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

TEST_F(TermiosPortTest, EveryListedSpeedSetsUpTheDevice) {
  for (const char* speed : {"75", "110", "150", "300", "600", "1200", "1800", "2400", "4800",
                            "9600", "19200", "38400", "57600", "115200"}) {
    SCOPED_TRACE(speed);
    line.openLine(Text(std::string("com1:") + speed + ",N,8,2,DS8"));
    line.sendText("FA;");
    EXPECT_EQ(radio.readMaster(3, kWait), "FA;");
    line.closeLine();
  }
}

TEST_F(TermiosPortTest, ClosingPutsBackTheSettingsTheDeviceHad) {
  // A device as another program might leave it: canonical input with echo, output processing,
  // 38400 bit/s, 7 data bits with even parity.
  termios before = deviceSettings();
  before.c_iflag = ICRNL | IXON;
  before.c_oflag = OPOST | ONLCR;
  before.c_lflag = ICANON | ECHO | ISIG;
  before.c_cflag = (before.c_cflag & ~static_cast<tcflag_t>(CSIZE | CSTOPB)) | CS7 | PARENB;
  cfsetispeed(&before, B38400);
  cfsetospeed(&before, B38400);
  {
    const int fd = ::open(radio.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &before), 0);
    ::close(fd);
  }
  before = deviceSettings();

  line.openLine("com1:4800,N,8,2,DS8");
  EXPECT_FALSE(sameSettings(deviceSettings(), before)) << "the line did not set the device up";
  line.sendText("FA;");
  EXPECT_EQ(radio.readMaster(3, kWait), "FA;");
  line.closeLine();
  EXPECT_TRUE(sameSettings(deviceSettings(), before));
}

}  // namespace
}  // namespace dorvane
