// SPDX-License-Identifier: GPL-3.0-or-later
// The poll loop run in process, from start-up to its end, against a real serial line (a
// pseudo-terminal, or the fake device) with the test playing the radio on the other end: what
// only the loop does (waiting, keys while the line is silent, the endings, the guests); its
// decisions are the core's, tested in tracker_core_test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "devices/console/console.h"
#include "devices/serial/serial_line.h"
#include "support/gtest/tmux_session.h"
#include "support/gtest/tracker_fixture.h"
#include "support/pty_pair.h"
#include "support/terminal_replay.h"
#include "support/test_files.h"
#include "tracker/line_guest.h"
#include "tracker/tracker.h"

namespace dorvane {
namespace {

using namespace std::chrono_literals;
using testing::at;
using testing::trimmedRow;

const std::string kAltX = "\x1bx";
const std::string kErrorLine = "ERROR - Check COM port, IF-232, and Radio!";

class PollLoopTest : public testing::TrackerTest {
 protected:
  // Ends the run when it goes, so that what the run uses and a test declared before it stays
  // until the run has ended.
  struct RunEndedFirst {
    PollLoopTest& test;
    ~RunEndedFirst() { test.endRun(); }
  };

  PollLoopTest() = default;
  explicit PollLoopTest(testing::PtyLineShown shown) : TrackerTest(shown) {}
  void start() { startRun(); }
  std::string wire(std::size_t count) { return radio.readMaster(count, 5000); }
  // Waits until the tracker has taken in all the radio sent and sleeps, waiting for more.
  void waitUntilIdle() {
    if (HasFailure() || ended(0ms)) return;  // the run has been ended
    int settled = 0;
    for (int look = 0; look < 5000 && settled < 3; ++look) {
      std::this_thread::sleep_for(1ms);
      const bool idle = testing::blockedInPoll(runThread()) && radio.waitingAtSlave() == 0;
      settled = idle ? settled + 1 : 0;
    }
    ASSERT_EQ(settled, 3) << "the tracker did not come to wait";
  }
  // Nothing more goes out: once the tracker waits again, a short look at the line finds it
  // quiet.
  std::string quietLook() {
    waitUntilIdle();
    return radio.readMaster(1, 30);
  }
  // The time moves on once the tracker waits.
  void timePasses(std::chrono::nanoseconds time) {
    waitUntilIdle();
    clock.advance(time);
  }
};

TEST_F(PollLoopTest, StartsWithTheSetUpCommandThenTheThreeQueries) {
  start();
  EXPECT_EQ(wire(13), "AI0;IF;FA;FB;");
  EXPECT_EQ(quietLook(), "");
}

TEST_F(PollLoopTest, AltXEndsTheRunAtOnceWhileTheRadioIsSilent) {
  start();
  ASSERT_EQ(wire(13), "AI0;IF;FA;FB;");
  keys.type(kAltX);
  const Ending end = ending();
  EXPECT_EQ(end.exitStatus, 0);
  EXPECT_FALSE(end.byErrorTrap);
  EXPECT_FALSE(line.isOpen());
  for (int row = 1; row <= Screen::rows; ++row) EXPECT_EQ(trimmedRow(console.screen(), row), "");
  EXPECT_EQ(console.screen().row(), 1);
  EXPECT_EQ(console.screen().column(), 1);
}

// A guest of the line that hands out the commands queued for it and keeps what the tracker tells
// it. The tracker calls it on its own thread; the test reads it on the test's.
class RecordingGuest : public LineGuest {
 public:
  RecordingGuest() {
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) ADD_FAILURE() << "no pipe";
  }
  ~RecordingGuest() override {
    close(wake_[0]);
    close(wake_[1]);
  }
  // Makes the guest's descriptor readable until it is next served.
  void wake() { EXPECT_EQ(::write(wake_[1], "w", 1), 1); }
  int served() const { return served_; }

  std::span<const int> wakeFds() const override { return {wake_, 1}; }
  void serve() override {
    char drained[16];
    while (::read(wake_[0], drained, sizeof drained) > 0) {
    }
    ++served_;
  }
  void queue(const std::string& commands) {
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.push_back(commands);
  }
  std::string nextRadioCommands() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (commands_.empty()) return "";
    std::string next = commands_.front();
    commands_.pop_front();
    return next;
  }
  void radioCommandsSent(QueriesInFlight inFlight) override {
    std::lock_guard<std::mutex> lock(mutex_);
    inFlight_.push_back(std::to_string(inFlight.info) + std::to_string(inFlight.vfoA) +
                        std::to_string(inFlight.vfoB));
  }
  void textSent(std::string_view text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.append(text);
  }
  void takeReply(std::string_view reply) override {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_.emplace_back(reply);
  }
  void trackingChanged(bool tracking, double offset) override {
    std::lock_guard<std::mutex> lock(mutex_);
    tracking_.push_back((tracking ? "on " : "off ") + std::to_string(static_cast<long>(offset)));
  }

  // What the tracker told it: the in-flight counts (IF, FA, FB digits) at each of its sends,
  // every text sent, the replies, the tracking switches.
  std::vector<std::string> inFlight() const { return locked(inFlight_); }
  std::string sent() const { return locked(sent_); }
  std::vector<std::string> replies() const { return locked(replies_); }
  std::vector<std::string> tracking() const { return locked(tracking_); }

 private:
  template <typename T>
  T locked(const T& value) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value;
  }
  mutable std::mutex mutex_;
  std::deque<std::string> commands_;
  std::vector<std::string> inFlight_;
  std::string sent_;
  std::vector<std::string> replies_;
  std::vector<std::string> tracking_;
  int wake_[2] = {-1, -1};
  std::atomic<int> served_{0};
};

// Keys typed while the radio sends nothing act at once, one per look: the space bar switches
// tracking on (the next FA reply retunes VFO B), and Alt-X typed right behind it ends the run.
TEST_F(PollLoopTest, KeysTypedWhileTheRadioIsSilentActAtOnce) {
  RecordingGuest guest;
  const RunEndedFirst ended{*this};  // the run ends before the guest goes
  guests = {&guest};
  start();
  ASSERT_EQ(wire(13), "AI0;IF;FA;FB;");
  radio.writeMaster("FA00014195000;");
  ASSERT_EQ(wire(3), "FA;");
  radio.writeMaster("FB00014190000;");
  ASSERT_EQ(wire(3), "FB;");
  keys.type(" ");
  ASSERT_TRUE(testing::waitUntil([&] { return guest.tracking().size() == 1; }, 5s))
      << "the space bar waited for the radio";
  radio.writeMaster("FA00014197500;");
  EXPECT_EQ(wire(17), "FB00014192500;FA;");
  // Only an FA reply retunes; IF, unanswered while FA and FB have each been answered twice since
  // it went out, goes out again with FB.
  radio.writeMaster("FB00014192500;");
  EXPECT_EQ(wire(6), "IF;FB;");
  keys.type(" " + kAltX);
  const Ending end = ending();
  EXPECT_EQ(end.exitStatus, 0);
  EXPECT_FALSE(end.byErrorTrap);
  EXPECT_EQ(trimmedRow(console.screen(), 10), "") << "Alt-X cleared the screen";
}

TEST_F(PollLoopTest, AltXInTheMiddleOfAReplyEndsTheRunAtOnce) {
  start();
  ASSERT_EQ(wire(13), "AI0;IF;FA;FB;");
  radio.writeMaster("FA0001");
  waitUntilIdle();  // the start of the reply taken in
  keys.type(kAltX);
  const Ending end = ending();
  EXPECT_EQ(end.exitStatus, 0);
  EXPECT_FALSE(end.byErrorTrap);
  EXPECT_FALSE(end.failure.has_value());
  EXPECT_FALSE(line.isOpen());
  for (int row = 1; row <= Screen::rows; ++row) EXPECT_EQ(trimmedRow(console.screen(), row), "");
}

const std::string kVfoA = "FA00014195000;";
const std::string kVfoB = "FB00014200000;";
const std::string kInfo = "IF00014195000     +00000000002000000000;";

// The tracker on the fake device, which the test may mark as not present.
class FakeLineTrackerTest : public testing::TrackerTest {
 protected:
  FakeLineTrackerTest() : TrackerTest(testing::FakeLine{65536}) { output.startReading(); }
};

TEST_F(FakeLineTrackerTest, APortThatIsNotPresentLeavesOnlyTheErrorLine) {
  devices.setPresent(false);
  startRun();
  const Ending end = ending();
  EXPECT_EQ(end.exitStatus, 1);
  EXPECT_TRUE(end.byErrorTrap);
  ASSERT_TRUE(end.failure.has_value());
  EXPECT_EQ(end.failure->number(), kDeviceUnavailable);
  EXPECT_EQ(trimmedRow(console.screen(), 1), kErrorLine);
  for (int row = 2; row <= Screen::rows; ++row) EXPECT_EQ(trimmedRow(console.screen(), row), "");
  EXPECT_EQ(console.screen().row(), 2);
  EXPECT_EQ(console.screen().column(), 1);
}

// Characters keep coming and none is ";" (a radio at another speed): beyond the longest reply
// they are dropped, however many come, and the run goes on; a reply after them is taken. They
// come at about 115200 bit/s, a chunk each 10 ms, so that the receive buffer (512 characters, 4
// chunks) fills only when the run is not scheduled for 40 ms: a buffer dorvane did not read is an
// overflow, which ends the run as it should.
TEST_F(PollLoopTest, CharactersThatNeverEndAReplyAreDroppedAndTheRunGoesOn) {
  start();
  ASSERT_EQ(wire(13), "AI0;IF;FA;FB;");
  const std::string chunk(128, 'A');
  for (int sent = 0; sent < 40000 && !ended(0ms); sent += static_cast<int>(chunk.size())) {
    radio.writeMaster(chunk);
    std::this_thread::sleep_for(10ms);
  }
  if (ended(0ms)) {
    const Ending end = ending();
    FAIL() << "the run ended, error " << (end.failure ? end.failure->number() : -1);
  }
  radio.writeMaster(kVfoA);
  EXPECT_EQ(wire(3), "FA;");
}

// A line that sends back what dorvane sends (a loopback plug) ends the run through the error trap
// with the failure that says so, before an echoed command is taken for a reply.
TEST_F(PollLoopTest, AnEchoingLineEndsTheRunThroughTheErrorTrap) {
  start();
  ASSERT_EQ(wire(13), "AI0;IF;FA;FB;");
  radio.writeMaster("AI0;IF;FA;FB;");
  const Ending end = ending();
  EXPECT_TRUE(end.byErrorTrap);
  EXPECT_EQ(end.exitStatus, 1);
  ASSERT_TRUE(end.failure.has_value());
  ASSERT_NE(end.failure->failure(), nullptr);
  EXPECT_EQ(end.failure->failure()->kind, DeviceFailure::Kind::echoes);
  EXPECT_EQ(trimmedRow(console.screen(), 1), kErrorLine);
}

// With push the radio's own AI setting goes back before the line closes, at Alt-X and in the
// error trap while the line still works; a dead line takes nothing more.
TEST_F(PollLoopTest, PushPutsTheRadiosSettingBackAtEveryEndingThatTheLineOutlives) {
  struct Case {
    const char* name;
    std::string endWith;  // to the line; a key when empty
    bool byErrorTrap;
  };
  const Case cases[] = {{"Alt-X", "", false}, {"an echoing line", "IF;", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    push = true;
    start();
    ASSERT_EQ(wire(6), "AI;ID;");
    radio.writeMaster("AI1;ID019;");
    ASSERT_EQ(wire(13), "AI2;IF;FA;FB;");
    if (c.endWith.empty()) {
      keys.type(kAltX);
    } else {
      radio.writeMaster(c.endWith);
    }
    const Ending end = ending();
    EXPECT_EQ(end.byErrorTrap, c.byErrorTrap);
    EXPECT_EQ(wire(4), "AI1;");
    endRun();
    radio.readMaster(64, 50);
  }
}

TEST_F(PollLoopTest, ADeadLineEndsTheRunThroughTheErrorTrap) {
  start();
  ASSERT_EQ(wire(13), "AI0;IF;FA;FB;");
  radio.closeMaster();
  const Ending end = ending();
  EXPECT_TRUE(end.byErrorTrap);
  EXPECT_EQ(end.exitStatus, 1);
  EXPECT_TRUE(end.failure.has_value());
  EXPECT_EQ(trimmedRow(console.screen(), 1), kErrorLine);
}

// The clock stands still, so nothing but the guest's descriptor can make the tracker serve it
// while the radio is silent.
TEST_F(PollLoopTest, AGuestIsServedWhenItsDescriptorWakesTheTracker) {
  RecordingGuest guest;
  const RunEndedFirst ended{*this};  // the run ends before the guest goes
  guests = {&guest};
  start();
  ASSERT_EQ(wire(13), "AI0;IF;FA;FB;");
  EXPECT_EQ(quietLook(), "");
  const int before = guest.served();
  EXPECT_EQ(quietLook(), "");
  EXPECT_EQ(guest.served(), before) << "served without a wake";
  guest.wake();
  EXPECT_TRUE(testing::waitUntil([&] { return guest.served() > before; }, 5s));
}

// Two guests with commands waiting: one guest's commands go out a turn, ahead of the turn's
// queries, the guests taking turns; each learns what was then in flight.
TEST_F(PollLoopTest, GuestsTakeTurnsSendingBetweenTheTurnsOfTheQueries) {
  RecordingGuest first;
  RecordingGuest second;
  const RunEndedFirst ended{*this};  // the run ends before the guests go
  first.queue("FA00014074000;");
  first.queue("MD2;");
  second.queue("FB00014077000;");
  guests = {&first, &second};
  start();
  EXPECT_EQ(wire(27), "AI0;FA00014074000;IF;FA;FB;");
  radio.writeMaster(kVfoA);
  EXPECT_EQ(wire(17), "FB00014077000;FA;");
  radio.writeMaster(kVfoB);
  EXPECT_EQ(wire(7), "MD2;FB;");
  radio.writeMaster(kInfo);
  EXPECT_EQ(wire(3), "IF;");
  EXPECT_EQ(quietLook(), "");
  EXPECT_EQ(first.inFlight(), (std::vector<std::string>{"000", "110"}));
  EXPECT_EQ(second.inFlight(), (std::vector<std::string>{"101"}));
}

// Every guest hears of every text sent, of every reply collected (whatever its kind) and of each
// switch of tracking with the offset it keeps.
TEST_F(PollLoopTest, GuestsHearWhatWentOutWhatCameBackAndTheTrackingSwitch) {
  RecordingGuest first;
  RecordingGuest second;
  const RunEndedFirst ended{*this};  // the run ends before the guests go
  first.queue("FR0;");
  guests = {&first, &second};
  start();
  ASSERT_EQ(wire(17), "AI0;FR0;IF;FA;FB;");
  radio.writeMaster("PS1;");
  radio.writeMaster("FA00014195000;");
  ASSERT_EQ(wire(3), "FA;");
  radio.writeMaster("FB00014190000;");
  ASSERT_EQ(wire(3), "FB;");
  keys.type(" ");
  ASSERT_TRUE(testing::waitUntil([&] { return !second.tracking().empty(); }, 5s));
  radio.writeMaster("FA00014197500;");
  ASSERT_EQ(wire(17), "FB00014192500;FA;");
  keys.type(" ");
  ASSERT_TRUE(testing::waitUntil([&] { return second.tracking().size() == 2; }, 5s));
  const std::vector<std::string> replies = {"PS1;", "FA00014195000;", "FB00014190000;",
                                            "FA00014197500;"};
  for (const RecordingGuest* guest : {&first, &second}) {
    EXPECT_EQ(guest->sent(), "AI0;FR0;IF;FA;FB;FA;FB;FB00014192500;FA;");
    EXPECT_EQ(guest->replies(), replies);
    EXPECT_EQ(guest->tracking(), (std::vector<std::string>{"on 5000", "off 5000"}));
  }
}

// The tracker on the fake device with its terminal a pipe, so that a test can hold it in a
// screen write while keys and characters wait.
class HeldTrackerTest : public testing::TrackerTest {
 protected:
  struct RunEndedFirst {
    HeldTrackerTest& test;
    ~RunEndedFirst() { test.endRun(); }
  };
  HeldTrackerTest() : TrackerTest(testing::FakeLine{4096}) {}
  // Waits until the tracker has taken in what arrived and waits for more.
  void waitUntilWaiting() {
    int settled = 0;
    for (int look = 0; look < 5000 && settled < 3; ++look) {
      std::this_thread::sleep_for(1ms);
      settled = testing::blockedInPoll(runThread()) ? settled + 1 : 0;
    }
    ASSERT_EQ(settled, 3) << "the tracker did not come to wait";
  }
  // Waits until the console's reader thread has decoded what was typed into its key store, which
  // it does on its own time: the tracker sees a key only once it is there.
  void waitUntilKeysWait() {
    pollfd waiting{console.keysWaitingFd(), POLLIN, 0};
    ASSERT_EQ(::poll(&waiting, 1, 5000), 1) << "the typed keys never reached the key store";
  }
  // Fills the terminal's pipe to one byte short of full, so the next drawing waits.
  void fillTerminal() {
    int queued = 0;
    ASSERT_EQ(ioctl(output.fd(), FIONREAD, &queued), 0);
    const int capacity = fcntl(output.fd(), F_GETPIPE_SZ);
    ASSERT_GT(capacity, queued + 1);
    const std::string filler(static_cast<std::size_t>(capacity - queued - 1), ' ');
    ASSERT_EQ(::write(output.fd(), filler.data(), filler.size()),
              static_cast<ssize_t>(filler.size()));
  }
};

// Two keys wait as the ";" that completes a reply comes in: the first is taken at the look after
// that character, the second, Alt-X, at the look after the reply, so the reply is never decoded.
TEST_F(HeldTrackerTest, TwoWaitingKeysAndASemicolonEndWithAltXBeforeTheReplyIsDecoded) {
  startRun();
  ASSERT_EQ(device.waitWritten(13, 5000), "AI0;IF;FA;FB;");
  device.arrive(kVfoA + kVfoB);
  ASSERT_EQ(device.waitWritten(19, 5000), "AI0;IF;FA;FB;FA;FB;");
  device.arrive(kVfoA.substr(0, 13));  // an FA reply but for its ";"
  waitUntilWaiting();
  fillTerminal();
  keys.type(" ");  // taken at once: "TRACK ON " waits in the write
  ASSERT_TRUE(testing::waitUntil([&] { return testing::blockedInWrite(runThread()); }, 5s));
  keys.type("x" + kAltX);
  waitUntilKeysWait();  // both keys decoded together, before the tracker can look again
  device.arrive(";");   // at the device when the tracker next reads it
  output.startReading();
  const Ending end = ending();
  EXPECT_EQ(end.exitStatus, 0);
  EXPECT_FALSE(end.byErrorTrap);
  // Decoded, the FA reply would have brought "FB00014200000;" (tracking is on) and "FA;".
  EXPECT_EQ(device.written(), "AI0;IF;FA;FB;FA;FB;");
}

// The space bar typed while the radio sends nothing acts at once.
TEST_F(HeldTrackerTest, TheSpaceBarActsWhileTheRadioIsSilent) {
  RecordingGuest guest;
  const RunEndedFirst ended{*this};  // the run ends before the guest goes
  guests = {&guest};
  output.startReading();
  startRun();
  ASSERT_EQ(device.waitWritten(13, 5000), "AI0;IF;FA;FB;");
  device.arrive(kVfoA + kVfoB);
  ASSERT_EQ(device.waitWritten(19, 5000), "AI0;IF;FA;FB;FA;FB;");
  keys.type(" ");
  ASSERT_TRUE(testing::waitUntil([&] { return guest.tracking().size() == 1; }, 5s))
      << "the space bar waited for the radio";
  device.vanish();
  EXPECT_TRUE(ending().byErrorTrap);
  EXPECT_NE(output.stopReading().find("TRACK ON"), std::string::npos);
}

}  // namespace
}  // namespace dorvane
