// SPDX-License-Identifier: GPL-3.0-or-later
// SerialLine on the host's devices: a real pseudo-terminal pair stands in for the cable, the
// test plays the radio on the master end.
#include "devices/serial/serial_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "devices/serial/host_serial_devices.h"
#include "devices/serial/tick_clock.h"
#include "devices/text/run_error.h"
#include "support/pty_pair.h"
#include "support/run_error_of.h"
#include "wake_pipe.h"

namespace dorvane {
namespace {

using namespace std::chrono_literals;

const Text kSettings = "com1:4800,N,8,2,DS8";
constexpr int kWait = 10000;  // ms: generous, for things that should happen

using testing::errorOf;
using testing::WakePipe;

std::string allCodes() {
  std::string s;
  for (int c = 0; c < 256; ++c) s.push_back(static_cast<char>(c));
  return s;
}

std::string lettersOf(std::size_t count) {
  std::string s;
  for (std::size_t i = 0; i < count; ++i) s.push_back(static_cast<char>('A' + i % 26));
  return s;
}

class SerialLineTest : public ::testing::Test {
 protected:
  std::string receive(std::size_t count) {
    std::string got;
    for (std::size_t i = 0; i < count; ++i) {
      const Text c = line.receiveChar();
      EXPECT_EQ(c.length(), 1u);
      got += c.bytes();
    }
    return got;
  }

  // Up to count characters of those that have arrived, without waiting for more: a test whose
  // characters are all there fails at once instead of waiting for one that never comes.
  std::string receiveArrived(std::size_t count) {
    std::string got;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string c = line.receiveCharOrWake({}, line.now()).bytes();
      if (c.empty()) break;
      got += c;
    }
    return got;
  }

  // Bytes waiting to be read at the line's end of the pty.
  int waitingAtLineEnd() {
    const int fd = ::open(radio.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    int waiting = -1;
    if (fd >= 0 && ioctl(fd, FIONREAD, &waiting) != 0) waiting = -1;
    if (fd >= 0) ::close(fd);
    return waiting;
  }
  // Waits until count bytes wait at the line's end.
  void waitUntilWaiting(int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (waitingAtLineEnd() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_GE(waitingAtLineEnd(), count);
  }

  testing::PtyPair radio;
  HostSerialDevices devices{HostPorts{{radio.slavePath(), {}}, {"/nonexistent/dorvane-tty", {}}}};
  RealTickClock clock;
  SerialLine line{devices, clock};
};

TEST_F(SerialLineTest, EveryCodePassesBothWaysInOrder) {
  line.openLine(kSettings);
  // 0, 26 and 255 among them; 255 is doubled by the in-band marking and must come out single.
  const std::string codes = allCodes() + std::string("\xff\xff\x1a\x00\xff", 5);
  line.sendText(Text(codes));
  EXPECT_EQ(radio.readMaster(codes.size(), kWait), codes);
  radio.writeMaster(codes);
  EXPECT_EQ(receive(codes.size()), codes);
}

TEST_F(SerialLineTest, SendingReturnsWhileNobodyReads) {
  line.openLine(kSettings);
  const std::string text = lettersOf(513);
  auto sending = std::async(std::launch::async, [&] { line.sendText(Text(text)); });
  ASSERT_EQ(sending.wait_for(std::chrono::milliseconds(kWait)), std::future_status::ready);
  sending.get();
  EXPECT_EQ(radio.readMaster(text.size(), kWait), text);
}

TEST_F(SerialLineTest, ClosingDrainsWhatWasQueued) {
  line.openLine(kSettings);
  const std::string text = lettersOf(1500);
  line.sendText(Text(text));
  line.closeLine();
  EXPECT_FALSE(line.isOpen());
  EXPECT_EQ(radio.readMaster(text.size(), kWait), text);
  // Closed lines can be opened again; the old input is gone.
  radio.writeMaster("old");
  waitUntilWaiting(3);
  line.openLine(kSettings);
  radio.writeMaster("FA;");
  EXPECT_EQ(receive(3), "FA;");
}

TEST_F(SerialLineTest, TheCharacterAfterAFullBufferOverflows) {
  line.openLine(kSettings);
  const std::string text = lettersOf(512);
  radio.writeMaster(text + "!");
  // They wait in the pty's driver until the line takes them in.
  waitUntilWaiting(513);
  EXPECT_EQ(errorOf([&] { line.receiveCharOrWake({}, line.now()); }), kCommunicationBufferOverflow);
  EXPECT_EQ(receiveArrived(513), text);
}

TEST_F(SerialLineTest, ADeviceThatVanishesEndsAWaitingReceiveWithAnIoError) {
  line.openLine(kSettings);
  radio.writeMaster("F");
  EXPECT_EQ(receive(1), "F");
  auto waiting = std::async(std::launch::async, [&] {
    return errorOf([&] {
      while (true) line.receiveChar();
    });
  });
  EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout) << "received from nobody";
  radio.closeMaster();
  ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(kWait)), std::future_status::ready);
  EXPECT_EQ(waiting.get(), kDeviceIoError);
  EXPECT_EQ(errorOf([&] { line.closeLine(); }), -1);
}

TEST_F(SerialLineTest, AWaitForACharacterAlsoEndsOnAWakeDescriptorOrItsTimeout) {
  line.openLine(kSettings);
  WakePipe keyboard;
  const int fds[] = {keyboard.readEnd()};
  // Nothing arrives and nothing rings: the timeout ends the wait.
  EXPECT_EQ(line.receiveCharOrWake(fds, line.now() + 30ms).bytes(), "");
  EXPECT_EQ(line.receiveCharOrWake(fds, line.now()).bytes(), "");

  // A key pressed while the line is silent ends a wait without limit.
  std::atomic<bool> rung = false;
  auto ringer = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(100ms);
    rung = true;
    keyboard.ring();
  });
  EXPECT_EQ(line.receiveCharOrWake(fds, std::nullopt).bytes(), "");
  EXPECT_TRUE(rung) << "ended before the key";
  ringer.get();

  // Characters come before the key that still waits, then the key ends the wait at once.
  radio.writeMaster("FA;");
  waitUntilWaiting(3);
  std::string got;
  for (int i = 0; i < 3; ++i) got += line.receiveCharOrWake(fds, std::nullopt).bytes();
  EXPECT_EQ(got, "FA;");
  EXPECT_EQ(line.receiveCharOrWake(fds, std::nullopt).bytes(), "");
  keyboard.drain();

  // A character arriving during the wait ends it with that character.
  auto sender = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(100ms);
    radio.writeMaster("I");
  });
  EXPECT_EQ(line.receiveCharOrWake(fds, line.now() + std::chrono::milliseconds(kWait)).bytes(),
            "I");
  sender.get();

  // Errors are reported as receiveChar reports them, before the characters and the key.
  keyboard.ring();
  radio.writeMaster(lettersOf(512) + "!");
  waitUntilWaiting(513);
  EXPECT_EQ(errorOf([&] { line.receiveCharOrWake(fds, std::nullopt); }),
            kCommunicationBufferOverflow);
  EXPECT_EQ(line.receiveCharOrWake(fds, std::nullopt).bytes(), "A");
}

TEST_F(SerialLineTest, AVanishedDeviceIsReportedOnceThenOnlyTheWakeDescriptorEndsTheWait) {
  line.openLine(kSettings);
  WakePipe keyboard;
  const int fds[] = {keyboard.readEnd()};
  radio.closeMaster();
  EXPECT_EQ(
      errorOf([&] { line.receiveCharOrWake(fds, line.now() + std::chrono::milliseconds(kWait)); }),
      kDeviceIoError);
  EXPECT_EQ(line.receiveCharOrWake(fds, line.now() + 30ms).bytes(), "");
  keyboard.ring();
  EXPECT_EQ(line.receiveCharOrWake(fds, std::nullopt).bytes(), "");
}

}  // namespace
}  // namespace dorvane
