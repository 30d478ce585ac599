// SPDX-License-Identifier: GPL-3.0-or-later
// The termios device on a real pseudo-terminal: settings the device takes only in part are
// refused, and the settings it was found with go back, at the end and from a signal handler's
// call.
#include "devices/serial/termios_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "devices/text/run_error.h"
#include "support/pty_pair.h"

namespace dorvane {
namespace {

// The device's settings as another program opening it finds them.
termios settingsOf(const std::string& device) {
  termios t{};
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(tcgetattr(fd, &t), 0);
  ::close(fd);
  return t;
}

bool same(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

LineSettings frame(std::uint32_t speed, char parity, int dataBits, int stopBits) {
  LineSettings line;
  line.speed = speed;
  line.parity = parity;
  line.dataBits = dataBits;
  line.stopBits = stopBits;
  return line;
}

// A pseudo-terminal keeps 8 data bits without parity whatever it is asked for.
TEST(TermiosDeviceTest, SettingsTakenOnlyInPartAreRefused) {
  struct Case {
    const char* name;
    LineSettings line;
    std::optional<DeviceFailure::Kind> refused;
  };
  const std::vector<Case> cases = {
      {"8N2 at 4800", frame(4800, 'N', 8, 2), std::nullopt},
      {"8N1 at 115200", frame(115200, 'N', 8, 1), std::nullopt},
      {"7E1, which a pty turns into 8N1", frame(9600, 'E', 7, 1),
       DeviceFailure::Kind::settingsRefused},
      {"no such speed", frame(4801, 'N', 8, 2), DeviceFailure::Kind::speedRefused},
  };
  for (const Case& c : cases) {
    testing::PtyPair pty;
    TermiosDevice device = TermiosDevice::open(pty.slavePath());
    try {
      device.setRaw(c.line, true);
      EXPECT_FALSE(c.refused) << c.name << ": taken";
    } catch (const RunError& error) {
      ASSERT_NE(error.failure(), nullptr) << c.name;
      EXPECT_EQ(error.number(), kDeviceUnavailable) << c.name;
      EXPECT_EQ(std::optional(error.failure()->kind), c.refused) << c.name;
    }
  }
}

TEST(TermiosDeviceTest, TheFoundSettingsGoBackAtTheEndAndWhenASignalHandlerAsks) {
  testing::PtyPair first;
  testing::PtyPair second;
  testing::PtyPair third;  // opened later on the fd the first device had
  const termios found = settingsOf(first.slavePath());
  const termios secondFound = settingsOf(second.slavePath());
  int closedFd = -1;
  {
    TermiosDevice a = TermiosDevice::open(first.slavePath());
    TermiosDevice moved = std::move(a);  // the device keeps its place for the handler
    TermiosDevice b = TermiosDevice::open(second.slavePath());
    moved.setRaw(frame(4800, 'N', 8, 2), true);
    b.setRaw(frame(1200, 'N', 8, 2), false);
    ASSERT_FALSE(same(settingsOf(first.slavePath()), found));
    ASSERT_FALSE(same(settingsOf(second.slavePath()), secondFound));
    restoreFoundSettingsNow();
    EXPECT_TRUE(same(settingsOf(first.slavePath()), found));
    EXPECT_TRUE(same(settingsOf(second.slavePath()), secondFound));
    moved.setRaw(frame(4800, 'N', 8, 2), true);
    closedFd = moved.fd();
  }
  EXPECT_TRUE(same(settingsOf(first.slavePath()), found));
  // A device closed is no longer the handler's: another one on the same fd keeps its settings.
  const int opened = ::open(third.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_EQ(dup2(opened, closedFd), closedFd);
  termios other = settingsOf(third.slavePath());
  cfsetospeed(&other, B2400);
  cfsetispeed(&other, B2400);
  ASSERT_EQ(tcsetattr(closedFd, TCSANOW, &other), 0);
  restoreFoundSettingsNow();
  const termios after = settingsOf(third.slavePath());
  EXPECT_EQ(cfgetospeed(&after), B2400);
  ::close(closedFd);
  ::close(opened);
}

}  // namespace
}  // namespace dorvane
