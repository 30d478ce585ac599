// SPDX-License-Identifier: GPL-3.0-or-later
// The queries in flight, in process on the fake device: the length of the reply that comes next
// is that of the first query still in flight, in the order the queries went out.
#include "tracker/queries.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <random>
#include <string>

#include "devices/serial/serial_line.h"
#include "support/fake_serial_port.h"
#include "support/gtest/tracker_fixture.h"
#include "support/replies.h"
#include "tracker/reply_decoder.h"
#include "tracker/tracker_state.h"

namespace dorvane {
namespace {

class QueriesInFlightTest : public testing::TrackerTest {
 protected:
  QueriesInFlightTest() : TrackerTest(testing::FakeLine{1 << 16}) {
    output.startReading();
    plainLine.openLine("com1:4800,N,8,2,DS8");
  }

  // The queries written since the last look, in the order they went out.
  void takeWritten(std::deque<std::string>& radio) {
    const std::string written = plain.written();
    for (std::size_t end; (end = written.find(';', looked_)) != std::string::npos;) {
      radio.push_back(written.substr(looked_, end + 1 - looked_));
      looked_ = end + 1;
    }
  }

  // A device without modem lines takes what is sent at once, on the sender's thread.
  testing::FakeSerialDevice plain{false};
  testing::FakeSerialDevices plainDevices{plain};
  SerialLine plainLine{plainDevices, clock};
  Tracker tracker{console, plainLine, TrackerState{}, kUsualSpeed, "", 0, {}};

 private:
  std::size_t looked_ = 0;
};

std::string replyTo(const std::string& query) {
  if (query == "IF;") return testing::infoReply(14'195'000);
  return testing::vfoReply(query[1], query[1] == 'A' ? 14'195'000 : 14'190'000);
}

// The radio answers in order and refuses one query ("?;"): at every reply, before the next
// queries go out, the length told is that of the reply the radio sends next, before the refusal
// and after it alike (after IF's refusal the turn goes FA, FB, IF: an FA reply is followed by FB's
// 14 characters, an FB reply by IF's 38).
TEST_F(QueriesInFlightTest, TheNextReplyIsTheFirstQueryStillInFlight) {
  std::deque<std::string> radio;  // the queries the radio has yet to answer
  sendDueQueries(tracker);
  takeWritten(radio);
  ASSERT_EQ(radio.size(), 3u);
  for (int reply = 0; reply < 30; ++reply) {
    SCOPED_TRACE(reply);
    ASSERT_FALSE(radio.empty());
    const std::string query = radio.front();
    radio.pop_front();
    const std::string answer = reply == 3 ? "?;" : replyTo(query);
    const std::size_t next = radio.empty() ? 0 : replyTo(radio.front()).size();
    EXPECT_EQ(replyEnded(tracker.state, answer), next) << "after " << answer;
    if (answer.size() >= 4) decodeReply(tracker.state, Text(answer));
    sendDueQueries(tracker);
    takeWritten(radio);
  }
}

// How a radio misbehaves: one reply in `lost` is lost, one in `doubled` sent twice, and ahead of
// one in `unasked` come one to three replies of a kind nobody asked for (0: never).
struct Misbehaviour {
  const char* name;
  int lost;
  int doubled;
  int unasked;
};

// A radio that answers in order, and for a while misbehaves.
class MisbehavingRadio {
 public:
  MisbehavingRadio(Console& console, testing::FakeTickClock& clock, Misbehaviour how, unsigned seed)
      : console_(console), line_(devices_, clock), how_(how), random_(seed) {
    line_.openLine("com1:4800,N,8,2,DS8");
    sendDueQueries(tracker_);
    takeWritten();
  }

  // One step: the radio answers the oldest query it holds, or the tracker takes the oldest reply
  // on its way (the two run side by side, so replies may be on their way while the tracker sends).
  // A radio with nothing to answer and nothing on its way has the queries sent again, as after a
  // silent second.
  void turn(bool misbehave) {
    if (queue_.empty() && wire_.empty()) {
      sendAfterSilence(tracker_);
      takeWritten();
      return;
    }
    if (wire_.empty() || (!queue_.empty() && oneIn(2))) {
      const std::string query = queue_.front();
      queue_.pop_front();
      static const std::string kinds[] = {"IF;", "FA;", "FB;"};
      if (misbehave && oneIn(how_.unasked)) {
        const std::string unasked = replyTo(kinds[random_() % 3]);
        for (int each = random_() % 3; each >= 0; --each) wire_.push_back(unasked);
      }
      if (!misbehave || !oneIn(how_.lost)) wire_.push_back(replyTo(query));
      if (misbehave && oneIn(how_.doubled)) wire_.push_back(replyTo(query));
      return;
    }
    take(wire_.front());
    wire_.pop_front();
    sendDueQueries(tracker_);
    takeWritten();
  }

  // The most of each query in flight (held by the radio or answered on the way) over `turns`
  // well-behaved steps.
  std::map<std::string, int> deepest(int turns) {
    std::map<std::string, int> most;
    for (int each = 0; each < turns; ++each) {
      turn(false);
      std::map<std::string, int> held;
      for (const std::string& reply : wire_) {
        const std::string query = reply.substr(0, 2) + ";";
        most[query] = std::max(most[query], ++held[query]);
      }
      for (const std::string& query : queue_) most[query] = std::max(most[query], ++held[query]);
    }
    return most;
  }

 private:
  bool oneIn(int n) { return n > 0 && random_() % n == 0; }

  // One reply taken as the poll loop takes it.
  void take(const std::string& reply) {
    heardRadio(tracker_.state);
    replyEnded(tracker_.state, reply);
    if (const std::optional<Query> query = answeredQuery(kenwood::replyKind(reply))) {
      if (!answersInFlight(tracker_.state, *query, Text(reply))) return;
      takeAnswer(tracker_.state, *query, Text(reply));
    }
    decodeReply(tracker_.state, Text(reply));
  }

  void takeWritten() {
    const std::string written = device_.written();
    for (std::size_t end; (end = written.find(';', looked_)) != std::string::npos;) {
      queue_.push_back(written.substr(looked_, end + 1 - looked_));
      looked_ = end + 1;
    }
  }

  Console& console_;
  testing::FakeSerialDevice device_{false};
  testing::FakeSerialDevices devices_{device_};
  SerialLine line_;
  Tracker tracker_{console_, line_, TrackerState{}, kUsualSpeed, "", 0, {}};
  Misbehaviour how_;
  std::mt19937 random_;
  std::deque<std::string> queue_;  // the queries the radio has yet to answer
  std::deque<std::string> wire_;   // the replies on their way to the tracker
  std::size_t looked_ = 0;
};

// Once the radio behaves again the tracker is back to one of each query in flight within a few
// turns, whatever the mix was (unasked replies taken for answers left a query two deep for good).
TEST_F(QueriesInFlightTest, AfterExtraAndLostRepliesTheLoopSettlesBackToOneOfEach) {
  const std::map<std::string, int> one{{"FA;", 1}, {"FB;", 1}, {"IF;", 1}};
  for (const Misbehaviour how :
       {Misbehaviour{"unasked", 0, 0, 10}, Misbehaviour{"doubled", 0, 1, 0},
        Misbehaviour{"lost and doubled", 10, 10, 0},
        Misbehaviour{"lost, doubled and unasked", 10, 10, 10},
        Misbehaviour{"a little of each", 30, 30, 30}}) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
      SCOPED_TRACE(std::string(how.name) + ", seed " + std::to_string(seed));
      MisbehavingRadio radio(console, clock, how, seed);
      for (int each = 0; each < 200; ++each) radio.turn(true);
      radio.deepest(100);  // time to settle
      ASSERT_EQ(radio.deepest(60), one);
    }
  }
}

}  // namespace
}  // namespace dorvane
