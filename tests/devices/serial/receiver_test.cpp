// SPDX-License-Identifier: GPL-3.0-or-later
// The receiving side on a fake device: line errors and overflow before the characters waiting,
// the rest of a reply of known length, a vanished device, and waits that wake-up descriptors or
// a timeout end.
#include "devices/serial/receiver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "devices/serial/serial_line.h"
#include "devices/text/run_error.h"
#include "fake_line_fixture.h"
#include "support/fake_serial_port.h"
#include "support/run_error_of.h"
#include "wake_pipe.h"

namespace dorvane {
namespace {

using namespace std::chrono_literals;
using testing::errorOf;
using testing::Events;
using testing::FakeSerialDevice;
using testing::FakeSerialDevices;
using testing::FakeTickClock;
using testing::WakePipe;

const Text kSettings = testing::kFakeLineSettings;
constexpr int kWait = testing::kFakeLineWait;

std::string lettersOf(std::size_t count) {
  return testing::lowerLettersOf(count);
}

// Waits (a little) until the condition holds; false when it does not come.
bool comesTrue(const std::function<bool()>& condition) {
  for (int i = 0; i < 5000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

class ReceiverTest : public testing::FakeLineTest {
 protected:
  // Characters arriving while the receiver sleeps for the rest of a reply: once it sleeps, each
  // group of `group` arrives `apart` after the one before, and then the time moves on by a
  // second, past the end of the sleep. A receiver that does not sleep finds its device pulled.
  std::future<void> arriveWhileAsleep(std::string chars, std::size_t group,
                                      std::chrono::nanoseconds apart) {
    clock.sleepsWaitForTime(true);
    return std::async(std::launch::async, [this, chars, group, apart] {
      if (!comesTrue([&] { return clock.sleeping(); })) {
        ADD_FAILURE() << "the receiver did not sleep for the rest of the reply";
        device.vanish();
        return;
      }
      for (std::size_t at = 0; at < chars.size(); at += group) {
        clock.advance(apart);
        device.arrive(chars.substr(at, group));
      }
      clock.advance(1s);
    });
  }

  // Characters that the line hands over as they come: each group of `group` arrives once the
  // receiver waits at the device for it.
  std::future<void> arriveAtEachWait(std::string chars, std::size_t group,
                                     std::chrono::nanoseconds apart) {
    return std::async(std::launch::async, [this, chars, group, apart] {
      int waitsAtArrival = -1;
      for (std::size_t at = 0; at < chars.size(); at += group) {
        if (!comesTrue([&] { return device.waits() > waitsAtArrival && device.readerWaiting(); })) {
          ADD_FAILURE() << "the receiver did not wait for the characters at the device";
          device.vanish();
          return;
        }
        clock.advance(apart);
        waitsAtArrival = device.waits();
        device.arrive(chars.substr(at, group));
      }
    });
  }
};

TEST_F(ReceiverTest, LineErrorsComeBeforeTheCharactersWaiting) {
  struct Row {
    const char* name;
    std::string raw;
    std::string kept;  // what receiveChar returns after the error
  };
  const std::vector<Row> rows = {
      {"framing error", std::string("AB\377\0C", 5) + "D", "ABCD"},
      {"break", std::string("AB\377\0\0", 5), std::string("AB\0", 3)},
  };
  line.openLine(kSettings);
  for (const Row& row : rows) {
    device.arrive(row.raw);
    EXPECT_EQ(errorOf([&] { receive(); }), kDeviceIoError) << row.name;
    std::string got;
    for (std::size_t i = 0; i < row.kept.size(); ++i) got += receive();
    EXPECT_EQ(got, row.kept) << row.name;
  }
}

// At 75 bit/s a character takes 147 ms: a reply taken in at once is handed out in far less,
// with no look at the driver before each character.
TEST_F(ReceiverTest, AReplyTakenInIsHandedOutWithoutALookBeforeEachCharacter) {
  line.openLine("com1:75,N,8,2,DS8");
  const std::string reply = "FA00014195000;";
  device.arrive(reply);
  const int looksBefore = device.looks();
  std::string got;
  for (std::size_t i = 0; i < reply.size(); ++i) got += receive();
  EXPECT_EQ(got, reply);
  EXPECT_LE(device.looks() - looksBefore, 2);
}

// At 115200 bit/s a character takes 95 us: a damaged character that comes a millisecond after
// the others were taken in is reported before those still waiting.
TEST_F(ReceiverTest, ALineErrorComingWhileCharactersWaitIsReportedBeforeThem) {
  line.openLine("com1:115200,N,8,2,DS8");
  device.arrive("AB");
  EXPECT_EQ(receive(), "A");
  clock.advance(1ms);
  device.arrive(std::string("\377\0C", 3));
  EXPECT_EQ(errorOf([&] { receive(); }), kDeviceIoError);
  EXPECT_EQ(receive(), "B");
  EXPECT_EQ(receive(), "C");
}

TEST_F(ReceiverTest, AnOverrunCountedByTheDriverIsALineError) {
  line.openLine(kSettings);
  device.arrive("FA");
  device.countOverrun();
  EXPECT_EQ(errorOf([&] { receive(); }), kDeviceIoError);
  EXPECT_EQ(receive(), "F");
}

TEST_F(ReceiverTest, OverflowIsReportedOnceWithTheFullBufferKept) {
  line.openLine(kSettings);
  const std::string text = lettersOf(512);
  device.arrive(text + "!");
  // Only what has arrived is taken, so a broken rule fails here at once instead of waiting.
  const auto arrived = [&] { return line.receiveCharOrWake({}, line.now()).bytes(); };
  EXPECT_EQ(errorOf([&] { arrived(); }), kCommunicationBufferOverflow);
  std::string got;
  for (std::string c = arrived(); !c.empty() && got.size() <= 512; c = arrived()) got += c;
  EXPECT_EQ(got, text);
  device.arrive("x");
  EXPECT_EQ(receive(), "x");
}

TEST_F(ReceiverTest, LineErrorClearsOverflowToo) {
  line.openLine(kSettings);
  device.arrive(std::string("\377\0a", 3) + lettersOf(512));
  EXPECT_EQ(errorOf([&] { receive(); }), kDeviceIoError);
  EXPECT_EQ(receive(), "a");
}

// At 150 bit/s a character takes 73 ms, so the rest of a 14-character reply (12 more) cannot
// come in under 807 ms; here it comes faster, 20 ms apart.
TEST_F(ReceiverTest, TheRestOfAReplyOfKnownLengthIsTakenInTogether) {
  line.openLine("com1:150,N,8,2,DS8");
  device.arrive("F");
  EXPECT_EQ(receive(), "F");
  const std::string rest = "A00014195000;";
  device.arrive(rest.substr(0, 1));
  EXPECT_EQ(receive(), "A");
  line.expectChars(rest.size() - 1);
  const int waitsBefore = device.waits();
  auto feeder = arriveWhileAsleep(rest.substr(1), 1, 20ms);
  std::string got;
  for (std::size_t i = 1; i < rest.size(); ++i) got += receive();
  feeder.get();
  EXPECT_EQ(got, rest.substr(1));
  // One wake-up for each character would be twelve.
  EXPECT_LE(device.waits() - waitsBefore, 2);

  // A reply that ends sooner than said still comes whole, once the sleep has ended, and what
  // follows comes as ever.
  clock.sleepsWaitForTime(false);
  line.expectChars(12);
  device.arrive("?");
  EXPECT_EQ(receive(), "?");
  device.arrive(";");
  EXPECT_EQ(receive(), ";");
  line.expectChars(0);
  device.arrive("IF");
  const std::string first = receive();
  EXPECT_EQ(first + receive(), "IF");
}

// A sender a little late brings two or three characters at a time and is still taken in
// together; four or more at once (a UART's FIFO, a USB adapter's packets) are handed over as
// they come, one wait each. At 300 bit/s the 12 characters after the first group cannot come
// in under 403 ms; here a group comes every 20 ms.
TEST_F(ReceiverTest, TheRestOfAReplyComesTogetherWhenTheLineBringsAFewAtATime) {
  struct Row {
    std::size_t group;  // characters a time
    bool together;
  };
  const std::string reply = "FA0001419500000;";  // 16 characters: 4 + 12
  line.openLine("com1:300,N,8,2,DS8");
  for (const Row row : {Row{1, true}, Row{2, true}, Row{3, true}, Row{4, false}}) {
    SCOPED_TRACE(row.group);
    clock.advance(1s);
    line.expectChars(0);
    device.arrive(reply.substr(0, row.group));
    std::string got;
    for (std::size_t i = 0; i < row.group; ++i) got += receive();
    line.expectChars(reply.size() - row.group);
    const int waitsBefore = device.waits();
    const std::string rest = reply.substr(row.group);
    auto feeder = row.together ? arriveWhileAsleep(rest, row.group, 20ms)
                               : arriveAtEachWait(rest, row.group, 20ms);
    for (std::size_t i = row.group; i < reply.size(); ++i) got += receive();
    feeder.get();
    clock.sleepsWaitForTime(false);
    EXPECT_EQ(got, reply);
    const int waits = device.waits() - waitsBefore;
    if (row.together) {
      EXPECT_LE(waits, 2);
    } else {
      EXPECT_EQ(waits, 3);  // one for each group
    }
  }
}

// Replies announced before their first character, as the tracker announces the next in the turn
// of its queries, come in with one wake-up each, the sleep's, also after a sleep that brought a
// whole reply.
// At 300 bit/s 14 characters cannot come in under 513 ms; here they come 5 ms apart.
TEST_F(ReceiverTest, RepliesAnnouncedAheadComeInWithOneWakeUpEach) {
  const std::string reply = "FB00014200000;";
  line.openLine("com1:300,N,8,2,DS8");
  device.arrive("F");
  EXPECT_EQ(receive(), "F");  // a character alone: the line hands them over as they come
  line.expectChars(0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    line.expectChars(reply.size());
    const int waitsBefore = device.waits();
    auto feeder = arriveWhileAsleep(reply, 1, 5ms);
    std::string got;
    for (std::size_t i = 0; i < reply.size(); ++i) got += receive();
    feeder.get();
    EXPECT_EQ(got, reply);
    EXPECT_EQ(device.waits() - waitsBefore, 0) << "woken by the device, not by the sleep";
  }
}

// A reply announced ahead that has not begun by the time it could have ended (the radio takes a
// processing time of its own) is not slept for again for the next few announced ahead: they are
// waited for at the device, which wakes at their first character, and then the rest is slept
// for. After them a sleep ahead is tried again. At 300 bit/s 14 characters take 513 ms.
TEST_F(ReceiverTest, RepliesThatComeLateAreWaitedForAtTheDevice) {
  const std::string reply = "FB00014200000;";
  line.openLine("com1:300,N,8,2,DS8");
  device.arrive("F");
  EXPECT_EQ(receive(), "F");  // a character alone: the line hands them over as they come
  line.expectChars(0);
  clock.sleepsWaitForTime(true);
  // One reply, coming a character at a time at each wait at the device and all at once during
  // a sleep, which then passes; whether the receiver slept before its first character.
  const auto comeLate = [&](bool& sleptAhead, int waitsBefore) {
    return std::async(std::launch::async, [&, this, waitsBefore] {
      std::size_t sent = 0;
      int waitsSeen = waitsBefore;
      while (sent < reply.size()) {
        if (!comesTrue([&] {
              return clock.sleeping() || (device.waits() > waitsSeen && device.readerWaiting());
            })) {
          ADD_FAILURE() << "the receiver neither slept nor waited at the device";
          device.vanish();
          clock.advance(1h);
          return;
        }
        if (clock.sleeping()) {
          if (sent == 0) sleptAhead = true;
          device.arrive(reply.substr(sent));
          sent = reply.size();
          clock.advance(1s);
        } else {
          waitsSeen = device.waits();
          device.arrive(reply.substr(sent++, 1));
        }
      }
    });
  };
  const auto takeReply = [&](bool& sleptAhead) {
    line.expectChars(reply.size(), true);
    auto feeder = comeLate(sleptAhead, device.waits());
    std::string got = receive();
    line.expectChars(reply.size() - 1);
    while (got.size() < reply.size()) got += receive();
    feeder.get();
    EXPECT_EQ(got, reply);
  };
  // The first sleep ahead finds nothing: the time passes without a character.
  line.expectChars(reply.size(), true);
  auto late = std::async(std::launch::async, [&, this] {
    if (!comesTrue([&] { return clock.sleeping(); })) ADD_FAILURE() << "no sleep ahead";
    const int waits = device.waits();
    clock.advance(1s);
    if (!comesTrue([&] { return device.waits() > waits && device.readerWaiting(); })) {
      ADD_FAILURE() << "not waiting at the device after the sleep";
    }
    device.arrive(reply);
  });
  std::string got;
  for (std::size_t i = 0; i < reply.size(); ++i) got += receive();
  late.get();
  EXPECT_EQ(got, reply);
  device.arrive("F");  // the line hands characters over as they come again
  EXPECT_EQ(receive(), "F");
  line.expectChars(0);
  for (unsigned n = 0; n < Receiver::kAheadSkips; ++n) {
    SCOPED_TRACE(n);
    bool sleptAhead = false;
    takeReply(sleptAhead);
    EXPECT_FALSE(sleptAhead);
  }
  bool sleptAhead = false;
  takeReply(sleptAhead);
  EXPECT_TRUE(sleptAhead) << "a sleep ahead is not tried again";
}

TEST_F(ReceiverTest, AVanishedDeviceGivesOneIoError) {
  struct Row {
    const char* name;
    bool bySending;
  };
  for (const Row row : {Row{"read fails", false}, Row{"write fails", true}}) {
    FakeSerialDevice gone;
    FakeSerialDevices goneDevices{gone};
    SerialLine goneLine{goneDevices, clock};
    goneLine.openLine(kSettings);
    gone.arrive("F");
    if (row.bySending) {
      gone.holdWrites(true);
      goneLine.sendText("IF;");
      ASSERT_TRUE(gone.writerHeld(kWait));
    }
    gone.vanish();
    auto waiting = std::async(std::launch::async, [&] {
      return errorOf([&] {
        goneLine.receiveChar();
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

TEST_F(ReceiverTest, AWaitEndedByItsTimeoutOrAWakeDescriptorIsOneSleepAtTheDevice) {
  line.openLine(kSettings);
  WakePipe keyboard;
  const int fds[] = {keyboard.readEnd()};
  const int before = device.waits();
  auto waiting = std::async(std::launch::async,
                            [&] { return line.receiveCharOrWake(fds, line.now() + 50ms); });
  ASSERT_TRUE(comesTrue([&] { return device.readerWaiting(); }));
  clock.advance(50ms);
  ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(kWait)), std::future_status::ready);
  EXPECT_EQ(waiting.get().bytes(), "");
  EXPECT_EQ(device.waits() - before, 1);
  keyboard.ring();
  EXPECT_EQ(line.receiveCharOrWake(fds, std::nullopt).bytes(), "");
  EXPECT_EQ(device.waits() - before, 2);
  // Characters come before the key.
  device.arrive("IF");
  EXPECT_EQ(line.receiveCharOrWake(fds, std::nullopt).bytes(), "I");
  EXPECT_EQ(line.receiveCharOrWake(fds, std::nullopt).bytes(), "F");
  EXPECT_EQ(line.receiveCharOrWake(fds, std::nullopt).bytes(), "");
}

TEST_F(ReceiverTest, AWaitThatCanEndEarlyReportsErrorsAsReceiveCharDoes) {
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
  keyboard.ring();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    device.arrive(row.raw);
    if (row.overrun) device.countOverrun();
    EXPECT_EQ(errorOf([&] { line.receiveCharOrWake(fds, std::nullopt); }), row.error);
    std::string got;
    for (std::size_t i = 0; i < row.kept.size(); ++i)
      got += line.receiveCharOrWake(fds, std::nullopt).bytes();
    EXPECT_EQ(got, row.kept);
    EXPECT_EQ(line.receiveCharOrWake(fds, std::nullopt).bytes(), "");
  }
}

// At 75 bit/s a character takes 147 ms: without the key the wait for 100 expected characters
// would sleep some 14 s before it even looked at the device.
TEST_F(ReceiverTest, AWakeDescriptorEndsTheSleepForAReplyOfKnownLengthAtOnce) {
  line.openLine("com1:75,N,8,2,DS8");
  device.arrive("F");
  EXPECT_EQ(receive(), "F");
  line.expectChars(100);
  WakePipe keyboard;
  const int fds[] = {keyboard.readEnd()};
  keyboard.ring();
  auto waiting =
      std::async(std::launch::async, [&] { return line.receiveCharOrWake(fds, std::nullopt); });
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready) << "slept through the key";
  EXPECT_EQ(waiting.get().bytes(), "");
  // The characters still come in as ever (here faster than the line could bring them).
  line.expectChars(0);
  device.arrive("A0");
  EXPECT_EQ(receive(), "A");
  EXPECT_EQ(receive(), "0");
}

// Closing with replies owed lets them come and drops them, for as long as a late reply may take
// and no longer; at 4800 bit/s a character takes 2292 us.
TEST_F(ReceiverTest, ClosingWaitsForTheRepliesOwedAndNoLonger) {
  struct Case {
    const char* name;
    std::string there;  // what has come by the time the line closes
    std::chrono::microseconds took;
  };
  const std::vector<Case> cases = {
      {"a silent radio: one late reply's time", "", 200ms},
      {"all there: one quiet character time", std::string(66, 'x'), 2292us},
      {"one reply short: a late reply's time after the last", std::string(52, 'x'), 200ms},
  };
  for (const Case& c : cases) {
    SerialLine closing{devices, clock};
    closing.openLine(kSettings);
    device.arrive(c.there);
    const auto start = clock.now();
    closing.closeLine(3, 66);
    EXPECT_EQ(clock.now() - start, c.took) << c.name;
  }
}

TEST_F(ReceiverTest, ClosingWaitsForAReplyThatComesLateAndEndsSoonAfterIt) {
  line.openLine(kSettings);
  const auto start = clock.now();
  clock.sleepsWaitForTime(true);
  auto closed = std::async(std::launch::async, [this] { line.closeLine(1, 14); });
  ASSERT_TRUE(comesTrue([&] { return clock.sleeping(); }));
  clock.advance(150ms);
  ASSERT_TRUE(comesTrue([&] { return clock.sleeping(); }));
  EXPECT_EQ(closed.wait_for(0s), std::future_status::timeout) << "it did not wait for the reply";
  device.arrive("FA00014195000;");
  clock.advance(1ms);
  ASSERT_TRUE(comesTrue([&] { return clock.sleeping(); }));
  // From here the time moves by itself: a character time quiet ends the wait, long before
  // another late reply's time would.
  clock.sleepsWaitForTime(false);
  ASSERT_EQ(closed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_LT(clock.now() - start, 160ms);
}

}  // namespace
}  // namespace dorvane
