// SerialLine on a fake device and a fake tick clock: the order of opening, the handshake
// timeouts counted in ticks, the pauses of background sending, closing, and line errors.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "devices/serial/serial_line.h"
#include "devices/text/run_error.h"
#include "support/fake_serial_port.h"
#include "support/run_error_of.h"
#include "wake_pipe.h"

namespace dorvane {
namespace {

using namespace std::chrono_literals;
using testing::FakeSerialDevice;
using testing::FakeSerialDevices;
using testing::FakeTickClock;
using testing::WakePipe;
using Events = std::vector<std::string>;

// With DS8, the tests below see an opening with DSR off give up after 2 ticks, while a missing CTS
// takes 19 ticks when sending.
const Text kSettings = "com1:4800,N,8,2,DS8";
constexpr int kWait = 10000;  // ms: generous, for events that should come

using testing::errorOf;

// Runs through a to z and starts again (index 26 is 'a'), so lost, doubled or swapped neighbours
// show up when the whole text is compared.
std::string lettersOf(std::size_t count) {
  std::string s;
  for (std::size_t i = 0; i < count; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

// The line is declared last and therefore destroyed first, while the device, the device list and
// the clock it was built on still exist. Keep that order when adding members.
class SerialHandshakeTest : public ::testing::Test {
 protected:
  // Unsigned subtraction stays right if the counter wraps: from 0xFFFFFFFF to 1 is 2 ticks.
  std::uint32_t ticksSince(std::uint32_t start) { return clock.ticks() - start; }
  // Events after the opening ones.
  Events eventsAfterOpening() {
    Events all = device.events();
    // The five opening events are those listed in the first test. The min keeps the iterator in
    // range when fewer were recorded; the result is then empty.
    return Events(all.begin() + static_cast<long>(std::min<std::size_t>(all.size(), 5)), all.end());
  }
  std::string receive() { return line.receiveChar().bytes(); }

  FakeSerialDevice device;
  FakeSerialDevices devices{device};
  FakeTickClock clock;
  SerialLine line{devices, clock};
};

TEST_F(SerialHandshakeTest, OpeningRaisesDtrSetsUpThenRaisesRtsWithoutWaiting) {
  const auto start = clock.ticks();
  line.openLine(kSettings);
  EXPECT_TRUE(line.isOpen());
  EXPECT_EQ(ticksSince(start), 0u);
  EXPECT_EQ(device.events(), (Events{"open", "DTR on", "configure", "discard input", "RTS on"}));
  // A second opening is refused and must leave the line that is already open as it was.
  EXPECT_EQ(errorOf([&] { line.openLine(kSettings); }), kFileAlreadyOpen);
  EXPECT_TRUE(line.isOpen());
}

TEST_F(SerialHandshakeTest, OpeningFailuresLeaveTheLineClosedAndUntouched) {
  struct Row {
    const char* settings;
    bool present;
    int error;
  };
  // The first two rows are refused for their text although the device is present: com3 and 4801
  // are not accepted. The last two are well formed, but there is no device to open.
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
  // Checked after all rows: not even an "open" was recorded, so no failure here got as far as
  // raising DTR.
  EXPECT_EQ(device.events(), Events{});
}

TEST_F(SerialHandshakeTest, OpeningWithDsrOffTimesOutAtTheSecondTickAndDropsTheLines) {
  device.setDsr(false);
  const auto start = clock.ticks();
  EXPECT_EQ(errorOf([&] { line.openLine(kSettings); }), kDeviceTimeout);
  EXPECT_EQ(ticksSince(start), 2u);
  EXPECT_FALSE(line.isOpen());
  // DSR is waited for only after the whole setup, so the failure has to undo it: both lines drop
  // and the device is released.
  EXPECT_EQ(device.events(), (Events{"open", "DTR on", "configure", "discard input", "RTS on",
                                     "DTR off", "RTS off", "release"}));
  // The line can be opened afterwards.
  device.setDsr(true);
  line.openLine(kSettings);
  EXPECT_TRUE(line.isOpen());
}

TEST_F(SerialHandshakeTest, OpeningWaitsForCdOnlyWhenItIsWatched) {
  device.setCd(false);
  device.setCts(false);
  line.openLine(kSettings);  // neither CD nor CTS watched while opening
  // Needed before the next attempt, which would otherwise fail with kFileAlreadyOpen instead of
  // timing out.
  line.closeLine();
  auto start = clock.ticks();
  EXPECT_EQ(errorOf([&] { line.openLine("com1:4800,N,8,2,CD100"); }), kDeviceTimeout);
  EXPECT_EQ(ticksSince(start), 19u);  // openTimeout 1000 ms
}

TEST_F(SerialHandshakeTest, WithCtsOffTheFirstCharacterTimesOutAtTheNineteenthTick) {
  device.setCts(false);
  line.openLine(kSettings);
  const auto start = clock.ticks();
  // Opening went through with CTS off; the wait comes with the first character to send.
  EXPECT_EQ(errorOf([&] { line.sendText("IF;"); }), kDeviceTimeout);
  EXPECT_EQ(ticksSince(start), 19u);
  EXPECT_TRUE(line.isOpen());
  device.setCts(true);
  line.sendText("FA;");
  // Exactly "FA;" arrives, so the text that timed out left nothing behind in the queue.
  EXPECT_EQ(device.waitWritten(3, kWait), "FA;");
}

TEST_F(SerialHandshakeTest, DsrDroppingFailsTheNextCharacterAndKeepsTheQueued) {
  line.openLine(kSettings);
  // Holding the writes keeps "IF;" unsent while DSR drops; otherwise it could be gone before the
  // interesting moment.
  device.holdWrites(true);
  line.sendText("IF;");
  ASSERT_TRUE(device.writerHeld(kWait));
  device.setDsr(false);
  const auto start = clock.ticks();
  EXPECT_EQ(errorOf([&] { line.sendText("FA;"); }), kDeviceTimeout);
  EXPECT_EQ(ticksSince(start), 1u);
  device.setDsr(true);
  device.holdWrites(false);
  EXPECT_EQ(device.waitWritten(3, kWait), "IF;");
  line.closeLine();
  // Closing drains what is queued, so a leftover of the refused "FA;" would appear here.
  EXPECT_EQ(device.written(), "IF;");
}

TEST_F(SerialHandshakeTest, BackgroundSendingPausesWhileCtsIsOffAndResumes) {
  line.openLine(kSettings);
  device.holdWrites(true);
  line.sendText("ABC");
  ASSERT_TRUE(device.writerHeld(kWait));
  device.setCts(false);
  device.holdWrites(false);
  // The character in progress finishes; the rest wait for CTS.
  EXPECT_EQ(device.waitWritten(1, kWait), "A");
  // Asks for a second character that must not come. The wait runs its full length on every passing
  // run, hence 300 and not kWait.
  EXPECT_EQ(device.waitWritten(2, 300), "A");
  device.setCts(true);
  EXPECT_EQ(device.waitWritten(3, kWait), "ABC");
}

TEST_F(SerialHandshakeTest, QueueTakesFiveHundredThirteenThenWaitsForOneToLeave) {
  line.openLine(kSettings);
  device.holdWrites(true);
  const std::string text = lettersOf(513);
  // Sent from another thread so that a sendText that blocks shows as a future that is not ready.
  auto first = std::async(std::launch::async, [&] { line.sendText(Text(text)); });
  ASSERT_EQ(first.wait_for(std::chrono::milliseconds(kWait)), std::future_status::ready);
  // get() rethrows whatever sendText raised, so an error in the thread fails the test too.
  first.get();
  auto more = std::async(std::launch::async, [&] { line.sendText("Z"); });
  EXPECT_EQ(more.wait_for(300ms), std::future_status::timeout) << "a 514th found room";
  device.holdWrites(false);
  ASSERT_EQ(more.wait_for(std::chrono::milliseconds(kWait)), std::future_status::ready);
  more.get();
  EXPECT_EQ(device.waitWritten(514, kWait), text + "Z");
}

TEST_F(SerialHandshakeTest, AFullQueueWithCtsOffTimesOut) {
  line.openLine(kSettings);
  device.holdWrites(true);
  line.sendText(Text(lettersOf(513)));
  // The queue is full, so "Z" can only wait for room. With CTS on that wait goes on until a
  // character leaves, as in the test before; with CTS off it ends after 19 ticks.
  device.setCts(false);
  const auto start = clock.ticks();
  EXPECT_EQ(errorOf([&] { line.sendText("Z"); }), kDeviceTimeout);
  EXPECT_EQ(ticksSince(start), 19u);
}

TEST_F(SerialHandshakeTest, ClosingWithCtsOffWaitsNineteenTicksDiscardsAndDropsTheLines) {
  line.openLine(kSettings);
  device.holdWrites(true);
  line.sendText("ABC");
  ASSERT_TRUE(device.writerHeld(kWait));
  device.setCts(false);
  device.holdWrites(false);
  // Fixes the state before the clock is read: "A" is out, "B" and "C" are still queued and blocked
  // by CTS.
  ASSERT_EQ(device.waitWritten(1, kWait), "A");
  const auto start = clock.ticks();
  EXPECT_EQ(errorOf([&] { line.closeLine(); }), -1);
  EXPECT_EQ(ticksSince(start), 19u);
  EXPECT_FALSE(line.isOpen());
  EXPECT_EQ(eventsAfterOpening(), (Events{"DTR off", "RTS off", "discard output", "release"}));
  device.setCts(true);
  // CTS is on again, yet "B" and "C" do not follow: closing has discarded them.
  EXPECT_EQ(device.written(), "A");
}

TEST_F(SerialHandshakeTest, ClosingDrainsTheQueueFirst) {
  line.openLine(kSettings);
  // More than the 513 characters the queue takes, so sendText itself has to wait for room while
  // the text drains, and closeLine waits for the remainder.
  const std::string text = lettersOf(600);
  line.sendText(Text(text));
  line.closeLine();
  EXPECT_EQ(device.written(), text);
  // No "discard output" here, unlike a close that gives up on CTS.
  EXPECT_EQ(eventsAfterOpening(), (Events{"DTR off", "RTS off", "release"}));
}

TEST_F(SerialHandshakeTest, LineErrorsComeBeforeTheCharactersWaiting) {
  struct Row {
    const char* name;
    std::string raw;
    std::string kept;  // what receiveChar returns after the error
  };
  // The explicit lengths keep the zero bytes, at which a plain literal would end. In the first row
  // 0377 0 C stands for one damaged C, so six raw bytes give four characters; in the second, 0377
  // 0 0 gives a single zero character.
  const std::vector<Row> rows = {
      {"framing error", std::string("AB\377\0C", 5) + "D", "ABCD"},
      {"break", std::string("AB\377\0\0", 5), std::string("AB\0", 3)},
  };
  line.openLine(kSettings);
  for (const Row& row : rows) {
    device.arrive(row.raw);
    // The error comes ahead of the undamaged A and B, and the damaged character itself is kept for
    // later.
    EXPECT_EQ(errorOf([&] { receive(); }), kDeviceIoError) << row.name;
    std::string got;
    // Each row must be read to its end, since the next one uses the same open line.
    for (std::size_t i = 0; i < row.kept.size(); ++i) got += receive();
    EXPECT_EQ(got, row.kept) << row.name;
  }
}

TEST_F(SerialHandshakeTest, AnOverrunCountedByTheDriverIsALineError) {
  line.openLine(kSettings);
  device.arrive("FA");
  // The bytes "FA" carry no mark; the error can only come from the device's counter.
  device.countOverrun();
  EXPECT_EQ(errorOf([&] { receive(); }), kDeviceIoError);
  EXPECT_EQ(receive(), "F");
}

TEST_F(SerialHandshakeTest, OverflowIsReportedOnceWithTheFullBufferKept) {
  line.openLine(kSettings);
  const std::string text = lettersOf(512);
  // 513 characters for a buffer of 512: the last one, "!", is lost and the rest survive.
  device.arrive(text + "!");
  EXPECT_EQ(errorOf([&] { receive(); }), kCommunicationBufferOverflow);
  std::string got;
  for (std::size_t i = 0; i < 512; ++i) got += receive();
  EXPECT_EQ(got, text);
  device.arrive("x");
  // Neither the lost "!" nor a second overflow error comes before the new character.
  EXPECT_EQ(receive(), "x");
}

TEST_F(SerialHandshakeTest, LineErrorClearsOverflowToo) {
  line.openLine(kSettings);
  // The three raw bytes decode to one damaged 'a', which makes 513 characters with the letters: a
  // line error and an overflow together.
  device.arrive(std::string("\377\0a", 3) + lettersOf(512));
  EXPECT_EQ(errorOf([&] { receive(); }), kDeviceIoError);
  // The overflow is not reported after the line error; the next call already returns a character.
  EXPECT_EQ(receive(), "a");
}

// At 150 bit/s a character takes 73 ms, so the rest of a 14-character reply (12 more) cannot
// come in under 807 ms; here it comes faster, 20 ms apart.
TEST_F(SerialHandshakeTest, TheRestOfAReplyOfKnownLengthIsTakenInTogether) {
  line.openLine("com1:150,N,8,2,DS8");
  device.arrive("F");
  EXPECT_EQ(receive(), "F");
  const std::string rest = "A00014195000;";
  device.arrive(rest.substr(0, 1));
  EXPECT_EQ(receive(), "A");
  // Two of the 14 characters are in, so 12 are still expected.
  line.expectChars(rest.size() - 1);
  const int waitsBefore = device.waits();
  // Twelve characters 20 ms apart take about 240 ms, well inside the 807 ms the line would need.
  auto feeder = std::async(std::launch::async, [&] {
    for (std::size_t i = 1; i < rest.size(); ++i) {
      std::this_thread::sleep_for(20ms);
      device.arrive(rest.substr(i, 1));
    }
  });
  std::string got;
  for (std::size_t i = 1; i < rest.size(); ++i) got += receive();
  feeder.get();
  EXPECT_EQ(got, rest.substr(1));
  // One wake-up for each character would be twelve.
  EXPECT_LE(device.waits() - waitsBefore, 2);

  // A reply that ends sooner than said still comes whole, and what follows comes as ever.
  line.expectChars(12);
  device.arrive("?");
  EXPECT_EQ(receive(), "?");
  device.arrive(";");
  EXPECT_EQ(receive(), ";");
  line.expectChars(0);
  device.arrive("IF");
  // Read in a statement of its own because the operands of + have no fixed order of evaluation;
  // two calls in one expression could give "FI".
  const std::string first = receive();
  EXPECT_EQ(first + receive(), "IF");
}

TEST_F(SerialHandshakeTest, AVanishedDeviceGivesOneIoError) {
  struct Row {
    const char* name;
    bool bySending;
  };
  for (const Row row : {Row{"read fails", false}, Row{"write fails", true}}) {
    // Each row pulls its own device, so the fixture's device stays usable and the second row
    // starts afresh.
    FakeSerialDevice gone;
    FakeSerialDevices goneDevices{gone};
    SerialLine goneLine{goneDevices, clock};
    goneLine.openLine(kSettings);
    gone.arrive("F");
    if (row.bySending) {
      // With the write held, the device vanishes while "IF;" is still on its way out.
      gone.holdWrites(true);
      goneLine.sendText("IF;");
      ASSERT_TRUE(gone.writerHeld(kWait));
    }
    gone.vanish();
    auto waiting = std::async(std::launch::async, [&] {
      return errorOf([&] {
        goneLine.receiveChar();
        // The "F" that arrived may still be handed out by the first call; the error must come by
        // the second.
        goneLine.receiveChar();
      });
    });
    ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(kWait)), std::future_status::ready)
        << row.name;
    EXPECT_EQ(waiting.get(), kDeviceIoError) << row.name;
    goneLine.sendText("FA;");  // goes nowhere, raises nothing
    goneLine.closeLine();
    EXPECT_EQ(gone.written(), "") << row.name;
  }
}

TEST_F(SerialHandshakeTest, ADeviceWithoutModemLinesCountsEveryLineOn) {
  // Built without modem lines, so switching DSR and CTS off must have no effect: no tick passes in
  // opening or sending.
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

TEST_F(SerialHandshakeTest, AWaitEndedByItsTimeoutOrAWakeDescriptorIsOneSleepAtTheDevice) {
  line.openLine(kSettings);
  WakePipe keyboard;
  const int fds[] = {keyboard.readEnd()};
  const int before = device.waits();
  EXPECT_EQ(line.receiveCharOrWake(fds, 50).bytes(), "");
  EXPECT_EQ(device.waits() - before, 1);
  keyboard.ring();
  EXPECT_EQ(line.receiveCharOrWake(fds, -1).bytes(), "");
  EXPECT_EQ(device.waits() - before, 2);
  // Characters come before the key.
  device.arrive("IF");
  EXPECT_EQ(line.receiveCharOrWake(fds, -1).bytes(), "I");
  EXPECT_EQ(line.receiveCharOrWake(fds, -1).bytes(), "F");
  // Nothing has emptied the pipe since the ring, so once the characters are used up the same
  // descriptor ends the wait again.
  EXPECT_EQ(line.receiveCharOrWake(fds, -1).bytes(), "");
}

TEST_F(SerialHandshakeTest, AWaitThatCanEndEarlyReportsErrorsAsReceiveCharDoes) {
  struct Row {
    const char* name;
    std::string raw;
    bool overrun;
    int error;
    std::string kept;  // what comes after the error, before the key
  };
  const std::vector<Row> rows = {
      {"framing error", std::string("AB\377\0C", 5), false, kDeviceIoError, "ABC"},
      {"break", std::string("\377\0\0", 3), false, kDeviceIoError, std::string("\0", 1)},
      {"overrun counted", "", true, kDeviceIoError, ""},
      {"overflow", lettersOf(512) + "!", false, kCommunicationBufferOverflow, lettersOf(512)},
  };
  line.openLine(kSettings);
  WakePipe keyboard;
  const int fds[] = {keyboard.readEnd()};
  // Rung before the first row and left so: errors and waiting characters must win over a wake-up
  // that is already due.
  keyboard.ring();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    device.arrive(row.raw);
    if (row.overrun) device.countOverrun();
    EXPECT_EQ(errorOf([&] { line.receiveCharOrWake(fds, -1); }), row.error);
    std::string got;
    for (std::size_t i = 0; i < row.kept.size(); ++i)
      got += line.receiveCharOrWake(fds, -1).bytes();
    EXPECT_EQ(got, row.kept);
    // Shows that the error was reported once and that the row left no character for the next.
    EXPECT_EQ(line.receiveCharOrWake(fds, -1).bytes(), "");
  }
}

// At 75 bit/s a character takes 147 ms: without the key the wait for 100 expected characters
// would sleep some 14 s before it even looked at the device.
TEST_F(SerialHandshakeTest, AWakeDescriptorEndsTheSleepForAReplyOfKnownLengthAtOnce) {
  line.openLine("com1:75,N,8,2,DS8");
  device.arrive("F");
  EXPECT_EQ(receive(), "F");
  line.expectChars(100);
  WakePipe keyboard;
  const int fds[] = {keyboard.readEnd()};
  keyboard.ring();
  auto waiting = std::async(std::launch::async, [&] { return line.receiveCharOrWake(fds, -1); });
  // Five seconds lies far below the 14.7 s that 100 characters of 147 ms would take, so a receiver
  // that ignores the key is caught.
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready) << "slept through the key";
  EXPECT_EQ(waiting.get().bytes(), "");
  // The characters still come in as ever (here faster than the line could bring them).
  line.expectChars(0);
  device.arrive("A0");
  EXPECT_EQ(receive(), "A");
  EXPECT_EQ(receive(), "0");
}

// Without control lines a text goes to the device from sendText itself; what the device does not
// take at once waits in the queue and leaves, in order, once the device takes again.
TEST(SerialWithoutControlLines, WhatTheDeviceDoesNotTakeAtOnceLeavesLaterInOrder) {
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
  // Both texts are accepted while the device takes nothing, so they can only be in the queue.
  EXPECT_EQ(device.written(), "AI0;");
  device.holdWrites(false);
  EXPECT_EQ(device.waitWritten(10, kWait), "AI0;IF;FA;");
  // Sent after the backlog has gone, this text must still line up behind it.
  line.sendText("FB;");
  EXPECT_EQ(device.waitWritten(13, kWait), "AI0;IF;FA;FB;");
  line.closeLine();
  EXPECT_EQ(device.written(), "AI0;IF;FA;FB;");
}

}  // namespace
}  // namespace dorvane
