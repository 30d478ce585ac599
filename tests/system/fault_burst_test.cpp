// A burst of 2,000 characters from the radio while the tracker is held up. The tracker's one
// thread is held where an operator's would be: in a screen write that the terminal does not
// take (its output pipe is full and nobody reads it). The characters keep arriving meanwhile and
// wait at the line, 512 of them in its receive buffer and the rest dropped; once the terminal
// takes output again the tracker meets error 69 and ends in the error trap.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "devices/console/console.h"
#include "devices/serial/serial_line.h"
#include "support/fake_serial_port.h"
#include "support/gtest/tmux_session.h"
#include "support/gtest/tracker_fixture.h"
#include "tracker/tracker.h"

namespace dorvane {
namespace {

using namespace std::chrono_literals;

// True while the thread is asleep inside write(2).
bool blockedInWrite(pid_t tid) {
  const std::string task = "/proc/self/task/" + std::to_string(tid);
  std::ifstream syscallFile(task + "/syscall");
  long number = -1;
  syscallFile >> number;
  std::ifstream statFile(task + "/stat");
  std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
  const auto afterName = stat.rfind(") ");
  return number == SYS_write && afterName != std::string::npos && stat[afterName + 2] == 'S';
}

TEST(FaultBurstTest, TwoThousandCharactersWhileTheTrackerIsHeldUpGiveTheErrorTrap) {
  testing::FakeSerialDevice device;
  testing::FakeSerialDevices devices(device);
  testing::FakeTickClock clock;
  testing::KeyPipe keys;
  int screen[2];
  ASSERT_EQ(pipe2(screen, O_CLOEXEC), 0);
  const int capacity = fcntl(screen[1], F_SETPIPE_SZ, 4096);
  ASSERT_GT(capacity, 0);

  Console console(keys.readEnd(), screen[1]);
  SerialLine line(devices, clock);
  std::atomic<pid_t> trackerThread{0};
  auto run = std::async(std::launch::async, [&] {
    trackerThread = static_cast<pid_t>(syscall(SYS_gettid));
    return runTracker(console, line);
  });
  ASSERT_EQ(device.waitWritten(13, 10000), "AI0;IF;FA;FB;");

  // VFO A replies, each changing the screen, until the terminal stops taking output and the
  // tracker waits in its write.
  std::size_t replies = 0;
  while (!blockedInWrite(trackerThread) && replies < 5000) {
    device.arrive("FA000" + std::to_string(14000000 + replies * 37) + ";");
    ++replies;
    device.waitWritten(13 + 3 * replies, 100);  // the tracker asked for VFO A again
  }
  testing::waitUntil([&] { return blockedInWrite(trackerThread); }, 10s);
  ASSERT_TRUE(blockedInWrite(trackerThread)) << "the terminal never filled up";
  const std::size_t sentBefore = device.written().size();

  // The burst: characters without a ';', so none of them completes a reply.
  device.arrive(std::string(2000, 'x'));
  EXPECT_TRUE(blockedInWrite(trackerThread));

  // The terminal takes output again.
  std::string shown;
  std::atomic<bool> reading{true};
  std::thread reader([&] {
    char buffer[4096];
    while (reading) {
      const ssize_t n = read(screen[0], buffer, sizeof buffer);
      if (n <= 0) break;
      shown.append(buffer, static_cast<std::size_t>(n));
    }
  });
  const bool ended = run.wait_for(20s) == std::future_status::ready;
  if (!ended) device.vanish();  // a hang: end it so the test itself does not hang
  run.wait();
  reading = false;
  close(screen[1]);
  reader.join();
  close(screen[0]);

  ASSERT_TRUE(ended) << "the tracker hung after the burst";
  const Ending ending = run.get();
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
