// SPDX-License-Identifier: GPL-3.0-or-later
// The queries in flight, in process on the fake device: the length of the reply that comes next
// is that of the first query still in flight, in the order the queries went out.
#include "tracker/queries.h"

#include <gtest/gtest.h>

#include <deque>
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

}  // namespace
}  // namespace dorvane
