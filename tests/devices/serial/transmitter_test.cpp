// SPDX-License-Identifier: GPL-3.0-or-later
// The transmit queue and the sending thread on a fake device: the queue's room, the pauses of
// background sending, draining at closing, and a device without control lines.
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

const Text kSettings = testing::kFakeLineSettings;
constexpr int kWait = testing::kFakeLineWait;

std::string lettersOf(std::size_t count) {
  return testing::lowerLettersOf(count);
}

class TransmitterTest : public testing::FakeLineTest {};

TEST_F(TransmitterTest, BackgroundSendingPausesWhileCtsIsOffAndResumes) {
  line.openLine(kSettings);
  device.holdWrites(true);
  line.sendText("ABC");
  ASSERT_TRUE(device.writerHeld(kWait));
  device.setCts(false);
  device.holdWrites(false);
  // The character in progress finishes; the rest wait for CTS.
  EXPECT_EQ(device.waitWritten(1, kWait), "A");
  EXPECT_EQ(device.waitWritten(2, 300), "A");
  device.setCts(true);
  EXPECT_EQ(device.waitWritten(3, kWait), "ABC");
}

TEST_F(TransmitterTest, QueueTakesFiveHundredThirteenThenWaitsForOneToLeave) {
  line.openLine(kSettings);
  device.holdWrites(true);
  const std::string text = lettersOf(513);
  auto first = std::async(std::launch::async, [&] { line.sendText(Text(text)); });
  ASSERT_EQ(first.wait_for(std::chrono::milliseconds(kWait)), std::future_status::ready);
  first.get();
  auto more = std::async(std::launch::async, [&] { line.sendText("Z"); });
  EXPECT_EQ(more.wait_for(300ms), std::future_status::timeout) << "a 514th found room";
  device.holdWrites(false);
  ASSERT_EQ(more.wait_for(std::chrono::milliseconds(kWait)), std::future_status::ready);
  more.get();
  EXPECT_EQ(device.waitWritten(514, kWait), text + "Z");
}

TEST_F(TransmitterTest, ClosingDrainsTheQueueFirst) {
  line.openLine(kSettings);
  const std::string text = lettersOf(600);
  line.sendText(Text(text));
  line.closeLine();
  EXPECT_EQ(device.written(), text);
  EXPECT_EQ(eventsAfterOpening(), (Events{"DTR off", "RTS off", "release"}));
}

// Without control lines a text goes to the device from sendText itself; what the device does not
// take at once waits in the queue and leaves, in order, once the device takes again.
TEST(TransmitterWithoutControlLines, WhatTheDeviceDoesNotTakeAtOnceLeavesLaterInOrder) {
  FakeSerialDevice device(false);
  FakeSerialDevices devices{device};
  FakeTickClock clock;
  SerialLine line{devices, clock};
  line.openLine(kSettings);
  line.sendText("AI0;");
  EXPECT_EQ(device.waitWritten(4, kWait), "AI0;");
  device.holdWrites(true);
  line.sendText("IF;");
  line.sendText("FA;");  // returns: the line is not waited for
  EXPECT_EQ(device.written(), "AI0;");
  device.holdWrites(false);
  EXPECT_EQ(device.waitWritten(10, kWait), "AI0;IF;FA;");
  line.sendText("FB;");
  EXPECT_EQ(device.waitWritten(13, kWait), "AI0;IF;FA;FB;");
  line.closeLine();
  EXPECT_EQ(device.written(), "AI0;IF;FA;FB;");
}

}  // namespace
}  // namespace dorvane
