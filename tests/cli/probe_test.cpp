// The probe's order of speeds, the dorvane command it gives, and a probe on the fake serial
// device: what it says, and the output lines it puts back.
#include "probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/fake_serial_port.h"

namespace dorvane {
namespace {

TEST(ProbeTest, SpeedsGoFromTheUsualUpThenDownAndAGivenSpeedFirst) {
  const std::vector<unsigned> usual = {4800, 9600, 19200, 38400, 57600, 115200, 2400, 1200};
  EXPECT_EQ(probeSpeeds(std::nullopt), usual);
  EXPECT_EQ(probeSpeeds(38400),
            (std::vector<unsigned>{38400, 4800, 9600, 19200, 57600, 115200, 2400, 1200}));
  EXPECT_EQ(probeSpeeds(4800), usual);
}

TEST(ProbeTest, TheCommandNamesSpeedMissingLinesAndTheDeviceAsTheShellTakesIt) {
  struct Case {
    std::string device;
    unsigned speed;
    bool dsrOff;
    bool ctsOff;
    std::string command;
  };
  const std::vector<Case> cases = {
      {"/dev/ttyUSB0", 4800, false, false, "dorvane --speed 4800 /dev/ttyUSB0"},
      {"/dev/ttyUSB0", 38400, true, false, "dorvane --speed 38400 --no-dsr /dev/ttyUSB0"},
      {"/dev/ttyS0", 9600, true, true, "dorvane --speed 9600 --no-dsr --no-cts /dev/ttyS0"},
      {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2-if00-port0", 4800, false, true,
       "dorvane --speed 4800 --no-cts /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2-if00-port0"},
      {"/tmp/my radio", 4800, false, false, "dorvane --speed 4800 '/tmp/my radio'"},
      {"/tmp/it's", 4800, false, false, "dorvane --speed 4800 '/tmp/it'\\''s'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dorvaneCommand(c.device, c.speed, c.dsrOff, c.ctsOff), c.command) << c.device;
  }
}

// A radio that answers each "ID;" once with its ID.
std::optional<std::string> answerId(const std::string& written, std::size_t& answered) {
  std::size_t asked = 0;
  for (std::size_t at = written.find("ID;"); at != std::string::npos;
       at = written.find("ID;", at + 1)) {
    ++asked;
  }
  if (asked == answered) return "";
  answered = asked;
  return "ID009;";
}

TEST(ProbeTest, RaisesDtrAndRtsWhileAskingAndPutsThemBackAsFound) {
  struct Case {
    const char* name;
    bool dtr;
    bool rts;
  };
  const std::vector<Case> cases = {
      {"DTR on, RTS off", true, false},
      {"DTR off, RTS on", false, true},
      {"both off", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeSerialDevice device;
    device.setOutputs(c.dtr, c.rts);
    device.setCts(false);
    std::size_t answered = 0;
    device.answerWhenQuiet(
        [&answered](const std::string& written) { return answerId(written, answered); });
    testing::FakeSerialDevices devices(device);
    std::ostringstream out;

    EXPECT_TRUE(probePort(devices, "/dev/ttyUSB0", false, probeSpeeds(std::nullopt), out));
    EXPECT_EQ(out.str(),
              "/dev/ttyUSB0: opens, modem lines: DSR on, CTS off, CD on\n"
              "/dev/ttyUSB0: ID; at 4800 bit/s: ID009; TS-850S\n"
              "/dev/ttyUSB0: TS-850S answers at 4800 bit/s; run: dorvane --speed 4800 --no-cts "
              "/dev/ttyUSB0\n");
    EXPECT_EQ(device.written(), "ID;");
    EXPECT_EQ(device.dtr(), c.dtr);
    EXPECT_EQ(device.rts(), c.rts);
    // Both were on by the time it asked.
    const std::vector<std::string> events = device.events();
    const auto asked = std::find(events.begin(), events.end(), "configure");
    ASSERT_NE(asked, events.end());
    if (!c.dtr) EXPECT_NE(std::find(events.begin(), asked, "DTR on"), asked);
    if (!c.rts) EXPECT_NE(std::find(events.begin(), asked, "RTS on"), asked);
    EXPECT_EQ(events.back(), "release");
  }
}

}  // namespace
}  // namespace dorvane
