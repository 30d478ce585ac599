// SPDX-License-Identifier: GPL-3.0-or-later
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

// A given speed moves to the front and leaves its usual place, so no speed is tried twice: 38400
// comes first and is then missing between 19200 and 57600. Giving 4800, already the first, changes
// nothing.
TEST(ProbeTest, SpeedsGoFromTheUsualUpThenDownAndAGivenSpeedFirst) {
  const std::vector<unsigned> usual = {4800, 9600, 19200, 38400, 57600, 115200, 2400, 1200};
  EXPECT_EQ(probeSpeeds(std::nullopt), usual);
  EXPECT_EQ(probeSpeeds(38400),
            (std::vector<unsigned>{38400, 4800, 9600, 19200, 57600, 115200, 2400, 1200}));
  EXPECT_EQ(probeSpeeds(4800), usual);
}

// The command is meant to be pasted into a shell, so a path is quoted only where it needs it. A
// space puts it in single quotes. A quote inside closes the quoting, adds an escaped quote and
// opens it again: /tmp/it's becomes '/tmp/it'\''s', with the backslash doubled in the C++ literal.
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
  // Counts the requests in all of the text, not just in the newest part, so answered has to be
  // kept between calls. With "ID;" and answered at 0 the count is 1 and the ID goes out; the next
  // call with the same text counts 1 again and gives nothing.
  std::size_t asked = 0;
  for (std::size_t at = written.find("ID;"); at != std::string::npos;
       at = written.find("ID;", at + 1)) {
    ++asked;
  }
  if (asked == answered) return "";
  // Takes over the full count, so two requests seen for the first time in one call get one reply
  // between them.
  answered = asked;
  return "ID009;";
}

// The three rows cover each state in which at least one output has to be raised, and so put back
// afterwards.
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
    // The state the probe finds. It must be set before probePort, and the checks on dtr() and
    // rts() compare against it.
    device.setOutputs(c.dtr, c.rts);
    // With CTS off the probe must still get its answer, and both the command and the settings
    // lines must then carry no-cts.
    device.setCts(false);
    // Starts at 0 for each row. The lambda holds a reference to it, so the count carries over from
    // one call to the next.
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
              "/dev/ttyUSB0\n"
              "/dev/ttyUSB0: or put these lines in the settings file:\n"
              "device = /dev/ttyUSB0\n"
              "speed = 4800\n"
              "no-cts = yes\n");
    // One request in all: the radio answers at 4800, the first speed, and the probe goes no
    // further.
    EXPECT_EQ(device.written(), "ID;");
    EXPECT_EQ(device.dtr(), c.dtr);
    EXPECT_EQ(device.rts(), c.rts);
    // Both were on by the time it asked.
    const std::vector<std::string> events = device.events();
    // The first "configure" event marks the point before which the outputs must be up. If there
    // were none, the searches below would run over all events and prove nothing about order, hence
    // the ASSERT.
    const auto asked = std::find(events.begin(), events.end(), "configure");
    ASSERT_NE(asked, events.end());
    // std::find returns the end of its range when it finds nothing, so differing from asked means
    // that "DTR on" came earlier. An output that was already on needs no such event and is not
    // checked.
    if (!c.dtr) {
      EXPECT_NE(std::find(events.begin(), asked, "DTR on"), asked);
    }
    if (!c.rts) {
      EXPECT_NE(std::find(events.begin(), asked, "RTS on"), asked);
    }
    // Nothing may be recorded after the port is given up.
    EXPECT_EQ(events.back(), "release");
  }
}

// Two serial ports, each a fake device whose radio answers; every port handed out is counted.
class FakeProbeHost : public ProbeHost {
 public:
  FakeProbeHost() {
    for (auto& device : devices_) {
      device = std::make_unique<testing::FakeSerialDevice>();
      // Each lambda owns its counter, so the two radios count their requests separately. It is
      // mutable because answerId changes the counter.
      device->answerWhenQuiet([answered = std::size_t{0}](const std::string& written) mutable {
        return answerId(written, answered);
      });
    }
  }
  // The first port has a by-id name and a holder, the second has neither, so the listing is tested
  // with and without both.
  std::vector<SerialPortInfo> serialPorts() override {
    return {{"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI-port0", "ftdi_sio",
             DeviceHolder{1234, "rigctld"}},
            {"/dev/ttyS0", "", "serial", std::nullopt}};
  }
  // Notes the path exactly as asked for, then picks the device. Any path but /dev/ttyS0 leads to
  // the first one, so its by-id name and /dev/ttyUSB0 reach the same device. The host keeps owning
  // the devices and has to outlive what it returns.
  std::unique_ptr<SerialDevices> devicesFor(const std::string& path) override {
    opened.push_back(path);
    return std::make_unique<testing::FakeSerialDevices>(*devices_[path == "/dev/ttyS0" ? 1 : 0]);
  }
  std::vector<std::string> opened;

 private:
  std::unique_ptr<testing::FakeSerialDevice> devices_[2];
};

// A bare --probe must be harmless to a running station, since opening a port raises DTR and RTS.
// The empty opened list proves that no port was even asked for.
TEST(ProbeTest, WithoutADeviceItListsThePortsAndOpensNone) {
  FakeProbeHost host;
  std::ostringstream out;
  EXPECT_EQ(runProbe({}, host, out), 0);
  EXPECT_EQ(out.str(),
            "/dev/ttyUSB0 (/dev/serial/by-id/usb-FTDI-port0): driver ftdi_sio, in use by rigctld "
            "(pid 1234)\n"
            "/dev/ttyS0: driver serial\n"
            "none opened; to ask the radio on a port for its ID: dorvane --probe DEVICE...\n"
            "(dorvane --probe --all asks on every port listed; opening a port raises DTR and "
            "RTS)\n");
  EXPECT_TRUE(host.opened.empty());
}

// Named devices are opened in the order given and under the names given. With --all the by-id name
// is used where a port has one, and the port listed as in use by rigctld is asked for as well.
TEST(ProbeTest, ItOpensTheDevicesNamedOrWithAllEveryPortAfterSayingSo) {
  struct Case {
    const char* name;
    ProbeRequest request;
    std::vector<std::string> opened;
    std::string firstLine;
  };
  const std::vector<Case> cases = {
      {"one named",
       {{"/dev/ttyS0"}, false, std::nullopt, {}},
       {"/dev/ttyS0"},
       "/dev/ttyS0: opens, modem lines: DSR on, CTS on, CD on"},
      {"two named",
       {{"/dev/ttyS0", "/dev/ttyUSB0"}, false, std::nullopt, {}},
       {"/dev/ttyS0", "/dev/ttyUSB0"},
       "/dev/ttyS0: opens, modem lines: DSR on, CTS on, CD on"},
      {"all",
       {{}, true, std::nullopt, {}},
       {"/dev/serial/by-id/usb-FTDI-port0", "/dev/ttyS0"},
       "--all: opening each of the 2 serial ports found in turn, DTR and RTS on, ID; at each "
       "speed"},
  };
  for (const Case& c : cases) {
    FakeProbeHost host;
    std::ostringstream out;
    EXPECT_EQ(runProbe(c.request, host, out), 0) << c.name;
    EXPECT_EQ(host.opened, c.opened) << c.name;
    // Compares the text up to the first newline only. For --all this pins the announcement ahead
    // of any port's own output.
    EXPECT_EQ(out.str().substr(0, out.str().find('\n')), c.firstLine) << c.name;
  }
}

}  // namespace
}  // namespace dorvane
