// The cable setting: DORVANE_COMn_NO_DSR and DORVANE_COMn_NO_CTS make a line the cable does not
// carry count as on, on a fake device with settable lines, and leave the rest of the handshake
// as it is; on a real pty the setting changes nothing about the bytes.
#include "devices/serial/cable_port.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devices/serial/serial_line.h"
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
const std::vector<std::string> kVariables = {"DORVANE_COM1_NO_DSR", "DORVANE_COM1_NO_CTS",
                                             "DORVANE_COM2_NO_DSR", "DORVANE_COM2_NO_CTS",
                                             "DORVANE_COM1"};

using testing::errorOf;

// The fake device's ports, seen through the cable setting exactly as the host's ports are.
class CabledDevices : public SerialDevices {
 public:
  explicit CabledDevices(SerialDevices& inner) : inner_(inner) {}
  std::unique_ptr<SerialPort> openPort(int port) override {
    return throughCable(inner_.openPort(port), cableLinesFor(port));
  }

 private:
  SerialDevices& inner_;
};

class CablePortTest : public ::testing::Test {
 protected:
  void SetUp() override { clearVariables(); }
  void TearDown() override { clearVariables(); }
  static void clearVariables() {
    for (const auto& name : kVariables) unsetenv(name.c_str());
  }
  static void set(const std::string& name, const char* value) {
    if (value == nullptr) {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), value, 1);
    }
  }
};

TEST_F(CablePortTest, OnlyAYesWordMarksALineAsMissing) {
  struct Row {
    const char* value;
    bool missing;
  };
  const std::vector<Row> rows = {
      {nullptr, false}, {"", false}, {"0", false},  {"no", false}, {"off", false}, {"2", false},
      {"1 ", false},    {"1", true}, {"yes", true}, {"YES", true}, {"True", true}, {"on", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value == nullptr ? "(unset)" : row.value);
    set("DORVANE_COM1_NO_DSR", row.value);
    EXPECT_EQ(cableLinesFor(1).noDsr, row.missing);
    EXPECT_FALSE(cableLinesFor(1).noCts);
    EXPECT_FALSE(cableLinesFor(2).noDsr);  // each port has its own setting
    clearVariables();
    set("DORVANE_COM2_NO_CTS", row.value);
    EXPECT_EQ(cableLinesFor(2).noCts, row.missing);
    EXPECT_FALSE(cableLinesFor(2).noDsr);
    EXPECT_FALSE(cableLinesFor(1).noCts);
    clearVariables();
  }
}

TEST_F(CablePortTest, AMissingLineCountsAsOnAndTheOtherIsStillWatched) {
  struct Row {
    const char* what;
    bool dsr, cts;             // the lines as the device reports them
    const char* noDsr;         // DORVANE_COM1_NO_DSR
    const char* noCts;         // DORVANE_COM1_NO_CTS
    int openError, sendError;  // -1: no error
  };
  const std::vector<Row> rows = {
      {"DSR off, no setting", false, true, nullptr, nullptr, kDeviceTimeout, -1},
      {"DSR off, cable without DSR", false, true, "1", nullptr, -1, -1},
      {"DSR off, setting turned off", false, true, "0", nullptr, kDeviceTimeout, -1},
      {"DSR off, only CTS missing", false, true, nullptr, "1", kDeviceTimeout, -1},
      {"CTS off, no setting", true, false, nullptr, nullptr, -1, kDeviceTimeout},
      {"CTS off, cable without CTS", true, false, nullptr, "1", -1, -1},
      {"CTS off, only DSR missing", true, false, "1", nullptr, -1, kDeviceTimeout},
      {"both off, cable without either", false, false, "yes", "yes", -1, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    set("DORVANE_COM1_NO_DSR", row.noDsr);
    set("DORVANE_COM1_NO_CTS", row.noCts);
    FakeSerialDevice device;
    device.setDsr(row.dsr);
    device.setCts(row.cts);
    FakeSerialDevices fakes{device};
    CabledDevices devices{fakes};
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
    clearVariables();
  }
}

TEST_F(CablePortTest, AHostPortThroughTheSettingPassesBytesUnchanged) {
  testing::PtyPair radio;
  set("DORVANE_COM1", radio.slavePath().c_str());
  set("DORVANE_COM1_NO_DSR", "1");
  set("DORVANE_COM1_NO_CTS", "1");
  SerialLine line;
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
