// SPDX-License-Identifier: GPL-3.0-or-later
// The handshake on a fake device and a fake tick clock: the order of opening, and the timeouts
// of opening, sending and closing counted in ticks.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "devices/serial/serial_line.h"
#include "devices/text/run_error.h"
#include "fake_line_fixture.h"
#include "support/fake_serial_port.h"
#include "support/run_error_of.h"

namespace dorvane {
namespace {

using namespace std::chrono_literals;
using testing::errorOf;
using testing::Events;
using testing::FakeSerialDevice;
using testing::FakeSerialDevices;
using testing::FakeTickClock;

// Drives a SerialLine against a fake device and checks what it does to the modem lines, in which
// order, and after how many ticks it gives up. Time comes from the fake clock, so a count of 0
// means that the call did not wait at all. Sent characters pass through a queue to a writer that
// works alongside the test, so tests hold the writer and wait for it before they change a line.
// The device's event list shows the order of opening and closing, and its written bytes show what
// left the queue.
const Text kSettings = testing::kFakeLineSettings;
constexpr int kWait = testing::kFakeLineWait;

std::string lettersOf(std::size_t count) {
  return testing::lowerLettersOf(count);
}

// Gives these tests their own suite name on the shared fixture. Each test gets a new device, clock
// and closed line.
class HandshakeTest : public testing::FakeLineTest {};

TEST_F(HandshakeTest, OpeningRaisesDtrSetsUpThenRaisesRtsWithoutWaiting) {
  const auto start = clock.ticks();
  line.openLine(kSettings);
  EXPECT_TRUE(line.isOpen());
  EXPECT_EQ(ticksSince(start), 0u);
  EXPECT_EQ(device.events(), (Events{"open", "DTR on", "configure", "discard input", "RTS on"}));
  EXPECT_EQ(errorOf([&] { line.openLine(kSettings); }), kFileAlreadyOpen);
  EXPECT_TRUE(line.isOpen());
}

// A bad settings text is refused before the device is touched, and so is a port that is not there.
// The event list is checked once after all rows, so a single "open" from any of them would fail
// the test.
TEST_F(HandshakeTest, OpeningFailuresLeaveTheLineClosedAndUntouched) {
  struct Row {
    const char* settings;
    bool present;
    int error;
  };
  const std::vector<Row> rows = {
      {"com3:4800,N,8,2", true, kBadFileName},
      {"com1:4801,N,8,2", true, kBadFileName},
      {"com1:4800,N,8,2,DS8", false, kDeviceUnavailable},
      {"com2:4800,N,8,2,DS8", true, kDeviceUnavailable},  // the fake has no port 2
  };
  for (const Row& row : rows) {
    devices.setPresent(row.present);
    EXPECT_EQ(errorOf([&] { line.openLine(row.settings); }), row.error) << row.settings;
    EXPECT_FALSE(line.isOpen());
  }
  EXPECT_EQ(device.events(), Events{});
}

// DS8 gives an open timeout of 80 ms, ten times the DSR timeout, which runs out at the second
// tick. All five opening steps have been done by then, so the failure has to undo them before the
// line can be opened again.
TEST_F(HandshakeTest, OpeningWithDsrOffTimesOutAtTheSecondTickAndDropsTheLines) {
  device.setDsr(false);
  const auto start = clock.ticks();
  EXPECT_EQ(errorOf([&] { line.openLine(kSettings); }), kDeviceTimeout);
  EXPECT_EQ(ticksSince(start), 2u);
  EXPECT_FALSE(line.isOpen());
  EXPECT_EQ(device.events(), (Events{"open", "DTR on", "configure", "discard input", "RTS on",
                                     "DTR off", "RTS off", "release"}));
  // The line can be opened afterwards.
  device.setDsr(true);
  line.openLine(kSettings);
  EXPECT_TRUE(line.isOpen());
}

TEST_F(HandshakeTest, OpeningWaitsForCdOnlyWhenItIsWatched) {
  device.setCd(false);
  device.setCts(false);
  line.openLine(kSettings);  // neither CD nor CTS watched while opening
  line.closeLine();
  // Taken after closeLine, so only the second opening is measured. CD100 gives an open timeout of
  // 10 * 100 = 1000 ms.
  auto start = clock.ticks();
  EXPECT_EQ(errorOf([&] { line.openLine("com1:4800,N,8,2,CD100"); }), kDeviceTimeout);
  EXPECT_EQ(ticksSince(start), 19u);  // openTimeout 1000 ms
}

TEST_F(HandshakeTest, WithCtsOffTheFirstCharacterTimesOutAtTheNineteenthTick) {
  device.setCts(false);
  line.openLine(kSettings);
  const auto start = clock.ticks();
  EXPECT_EQ(errorOf([&] { line.sendText("IF;"); }), kDeviceTimeout);
  EXPECT_EQ(ticksSince(start), 19u);
  EXPECT_TRUE(line.isOpen());
  device.setCts(true);
  line.sendText("FA;");
  // Only "FA;" arrives, which shows that the "IF;" that timed out left nothing in the queue.
  EXPECT_EQ(device.waitWritten(3, kWait), "FA;");
}

TEST_F(HandshakeTest, DsrDroppingFailsTheNextCharacterAndKeepsTheQueued) {
  line.openLine(kSettings);
  device.holdWrites(true);
  line.sendText("IF;");
  // The writer must already be stopped at its write when DSR drops; otherwise the result would
  // depend on which of the two came first.
  ASSERT_TRUE(device.writerHeld(kWait));
  device.setDsr(false);
  const auto start = clock.ticks();
  EXPECT_EQ(errorOf([&] { line.sendText("FA;"); }), kDeviceTimeout);
  EXPECT_EQ(ticksSince(start), 1u);
  device.setDsr(true);
  device.holdWrites(false);
  EXPECT_EQ(device.waitWritten(3, kWait), "IF;");
  line.closeLine();
  EXPECT_EQ(device.written(), "IF;");
}

TEST_F(HandshakeTest, AFullQueueWithCtsOffTimesOut) {
  line.openLine(kSettings);
  device.holdWrites(true);
  // The queue holds 512 characters and the writer has one more in hand, so 513 are accepted and
  // the next one finds no room.
  line.sendText(Text(lettersOf(513)));
  device.setCts(false);
  const auto start = clock.ticks();
  EXPECT_EQ(errorOf([&] { line.sendText("Z"); }), kDeviceTimeout);
  EXPECT_EQ(ticksSince(start), 19u);
}

TEST_F(HandshakeTest, ClosingWithCtsOffWaitsNineteenTicksDiscardsAndDropsTheLines) {
  line.openLine(kSettings);
  device.holdWrites(true);
  line.sendText("ABC");
  ASSERT_TRUE(device.writerHeld(kWait));
  // CTS goes off while the writer still holds "A". Once released, "A" goes out, but "B" and "C"
  // stay queued. Closing waits the 1000 ms CTS timeout for them, then discards them without
  // raising an error.
  device.setCts(false);
  device.holdWrites(false);
  ASSERT_EQ(device.waitWritten(1, kWait), "A");
  const auto start = clock.ticks();
  EXPECT_EQ(errorOf([&] { line.closeLine(); }), -1);
  EXPECT_EQ(ticksSince(start), 19u);
  EXPECT_FALSE(line.isOpen());
  EXPECT_EQ(eventsAfterOpening(), (Events{"DTR off", "RTS off", "discard output", "release"}));
  device.setCts(true);
  EXPECT_EQ(device.written(), "A");
}

TEST_F(HandshakeTest, ADeviceWithoutModemLinesCountsEveryLineOn) {
  // Built with false, the device has no modem lines to report. Setting DSR and CTS off then has no
  // effect, and both opening and sending finish in 0 ticks.
  FakeSerialDevice bridge(false);
  bridge.setDsr(false);
  bridge.setCts(false);
  FakeSerialDevices bridgeDevices{bridge};
  SerialLine bridgeLine{bridgeDevices, clock};
  const auto start = clock.ticks();
  bridgeLine.openLine(kSettings);
  bridgeLine.sendText("AI0;");
  EXPECT_EQ(ticksSince(start), 0u);
  EXPECT_EQ(bridge.waitWritten(4, kWait), "AI0;");
}

}  // namespace
}  // namespace dorvane
