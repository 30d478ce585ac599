// The probe's order of speeds and the dorvane command it gives.
#include "probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace dorvane
