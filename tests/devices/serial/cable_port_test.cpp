// SPDX-License-Identifier: GPL-3.0-or-later
// The cable setting: a line the cable does not carry counts as on, on a fake device with settable
// lines, and the rest of the handshake stays as it is; on a real pty the setting changes nothing
// about the bytes. Which words mark a line as missing.
#include "devices/serial/cable_port.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devices/serial/host_serial_devices.h"
#include "devices/serial/serial_line.h"
#include "devices/serial/tick_clock.h"
#include "devices/text/run_error.h"
#include "support/fake_serial_port.h"
#include "support/pty_pair.h"
#include "support/run_error_of.h"

namespace dorvane {
namespace {

using testing::FakeSerialDevice;
using testing::FakeSerialDevices;
using testing::FakeTickClock;

const Text kSettings = "com1:4800,N,8,2,DS8";
using testing::errorOf;

TEST(CableSettingOn, OnlyAYesWordMarksALineAsMissing) {
  struct Row {
    const char* value;
    bool missing;
  };
  const std::vector<Row> rows = {
      {nullptr, false}, {"", false}, {"0", false},  {"no", false}, {"off", false}, {"2", false},
      {"1 ", false},    {"1", true}, {"yes", true}, {"YES", true}, {"True", true}, {"on", true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(cableSettingOn(row.value), row.missing) << (row.value ? row.value : "(unset)");
  }
}

// The fake device's port, seen through a cable exactly as the host's ports are.
class CabledDevices : public SerialDevices {
 public:
  CabledDevices(SerialDevices& inner, CableLines cable) : inner_(inner), cable_(cable) {}
  std::unique_ptr<SerialPort> openPort(int port) override {
    return throughCable(inner_.openPort(port), cable_);
  }

 private:
  SerialDevices& inner_;
  const CableLines cable_;
};

TEST(CablePortTest, AMissingLineCountsAsOnAndTheOtherIsStillWatched) {
  struct Row {
    const char* what;
    bool dsr, cts;             // the lines as the device reports them
    bool noDsr;                // the cable lacks DSR
    bool noCts;                // the cable lacks CTS
    int openError, sendError;  // -1: no error
  };
  const std::vector<Row> rows = {
      {"DSR off, no setting", false, true, false, false, kDeviceTimeout, -1},
      {"DSR off, cable without DSR", false, true, true, false, -1, -1},
      {"DSR off, only CTS missing", false, true, false, true, kDeviceTimeout, -1},
      {"CTS off, no setting", true, false, false, false, -1, kDeviceTimeout},
      {"CTS off, cable without CTS", true, false, false, true, -1, -1},
      {"CTS off, only DSR missing", true, false, true, false, -1, kDeviceTimeout},
      {"both off, cable without either", false, false, true, true, -1, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FakeSerialDevice device;
    device.setDsr(row.dsr);
    device.setCts(row.cts);
    FakeSerialDevices fakes{device};
    CabledDevices devices{fakes, {row.noDsr, row.noCts}};
    FakeTickClock clock;
    SerialLine line{devices, clock};

    EXPECT_EQ(errorOf([&] { line.openLine(kSettings); }), row.openError);
    if (row.openError != -1) {
      EXPECT_FALSE(line.isOpen());
      EXPECT_FALSE(device.dtr());
      EXPECT_FALSE(device.rts());
      continue;
    }
    // The output lines and the order of opening are those of any other cable.
    const auto events = device.events();
    ASSERT_GE(events.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 5),
              (std::vector<std::string>{"open", "DTR on", "configure", "discard input", "RTS on"}));
    EXPECT_TRUE(device.dtr());
    EXPECT_TRUE(device.rts());
    EXPECT_EQ(errorOf([&] { line.sendText("AI0;"); }), row.sendError);
    if (row.sendError == -1) {
      EXPECT_EQ(device.waitWritten(4, 10000), "AI0;");
    }
    line.closeLine();
    EXPECT_FALSE(device.dtr());
  }
}

TEST(CablePortTest, AHostPortThroughTheSettingPassesBytesUnchanged) {
  testing::PtyPair radio;
  HostSerialDevices devices{HostPorts{{radio.slavePath(), {true, true}}}};
  RealTickClock clock;
  SerialLine line{devices, clock};
  line.openLine(kSettings);
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  line.sendText(Text(std::string_view(all)));
  EXPECT_EQ(radio.readMaster(all.size(), 10000), all);
  radio.writeMaster(all);
  std::string received;
  for (std::size_t i = 0; i < all.size(); ++i) received += line.receiveChar().bytes();
  EXPECT_EQ(received, all);
  line.closeLine();
}

}  // namespace
}  // namespace dorvane
