// SPDX-License-Identifier: GPL-3.0-or-later
// A burst of 2,000 characters from the radio while the tracker is held up. The tracker's one
// thread is held where an operator's would be: in a screen write that the terminal does not
// take (its output pipe is full and nobody reads it). The characters keep arriving meanwhile and
// wait at the line, 512 of them in its receive buffer and the rest dropped; once the terminal
// takes output again the tracker meets error 69 and ends in the error trap.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "devices/console/console.h"
#include "devices/serial/serial_line.h"
#include "support/fake_serial_port.h"
#include "support/gtest/tmux_session.h"
#include "support/gtest/tracker_fixture.h"
#include "tracker/tracker.h"

namespace dorvane {
namespace {

using namespace std::chrono_literals;

// How often `query` stands in what the tracker sent.
std::size_t timesAsked(const std::string& sent, const std::string& query) {
  std::size_t count = 0;
  for (std::size_t at = sent.find(query); at != std::string::npos; at = sent.find(query, at + 1)) {
    ++count;
  }
  return count;
}

// The tracker on the fake device, its terminal a pipe that holds 4096 bytes.
class FaultBurstTest : public testing::TrackerTest {
 protected:
  FaultBurstTest() : TrackerTest(testing::FakeLine{4096}) {}
};

TEST_F(FaultBurstTest, TwoThousandCharactersWhileTheTrackerIsHeldUpGiveTheErrorTrap) {
  startRun();
  ASSERT_EQ(device.waitWritten(13, 10000), "AI0;IF;FA;FB;");

  // VFO A replies, each changing the screen, until the terminal stops taking output and the
  // tracker waits in its write.
  std::size_t replies = 0;
  while (!testing::blockedInWrite(runThread()) && replies < 5000) {
    device.arrive("FA000" + std::to_string(14000000 + replies * 37) + ";");
    ++replies;
    // The tracker asked for VFO A again (IF and FB, never answered, go out again now and then).
    testing::waitUntil([&] { return timesAsked(device.written(), "FA;") > replies; }, 100ms);
  }
  testing::waitUntil([&] { return testing::blockedInWrite(runThread()); }, 10s);
  ASSERT_TRUE(testing::blockedInWrite(runThread())) << "the terminal never filled up";
  const std::size_t sentBefore = device.written().size();

  // The burst: characters without a ';', so none of them completes a reply.
  device.arrive(std::string(2000, 'x'));
  EXPECT_TRUE(testing::blockedInWrite(runThread()));

  // The terminal takes output again.
  output.startReading();
  ASSERT_TRUE(ended(20s)) << "the tracker hung after the burst";
  const Ending ending = this->ending();
  const std::string shown = output.stopReading();
  EXPECT_TRUE(ending.byErrorTrap);
  EXPECT_EQ(ending.exitStatus, 1);
  ASSERT_TRUE(ending.failure.has_value());
  EXPECT_EQ(ending.failure->number(), kCommunicationBufferOverflow);
  EXPECT_EQ(testing::trimmedRow(console.screen(), 1), "ERROR - Check COM port, IF-232, and Radio!");
  EXPECT_NE(shown.find("ERROR - Check COM port, IF-232, and Radio!"), std::string::npos);
  // Nothing more went to the radio after the overflow: the reply in progress was abandoned.
  EXPECT_LE(device.written().size(), sentBefore + 3);
}

}  // namespace
}  // namespace dorvane
