// SPDX-License-Identifier: GPL-3.0-or-later
// The query book through the core: the length of the reply that comes next is that of the first
// query still in flight, in the order the queries went out; after lost, doubled and unasked
// replies the loop settles back to one of each.
#include "tracker/core/query_book.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <map>
#include <random>
#include <string>

#include "support/replies.h"
#include "tracker/core/tracker_core.h"

namespace dorvane {
namespace {

using Clock = std::chrono::steady_clock;

// The queries among what the actions send, in order.
void takeQueries(const Actions& actions, std::deque<std::string>& radio) {
  for (const Send& send : actions.sends) {
    const std::string& text = send.text.bytes();
    if (text == "IF;" || text == "FA;" || text == "FB;") radio.push_back(text);
  }
}

std::string replyTo(const std::string& query) {
  if (query == "IF;") return testing::infoReply(14'195'000);
  return testing::vfoReply(query[1], query[1] == 'A' ? 14'195'000 : 14'190'000);
}

// The radio answers in order and refuses one query ("?;"): at every reply, before the next
// queries go out, the length told is that of the reply the radio sends next, before the refusal
// and after it alike (after IF's refusal the turn goes FA, FB, IF: an FA reply is followed by FB's
// 14 characters, an FB reply by IF's 38).
TEST(QueriesInFlight, TheNextReplyIsTheFirstQueryStillInFlight) {
  std::deque<std::string> radio;  // the queries the radio has yet to answer
  TrackerCore core({4800, "", 0});
  core.start(Clock::time_point());
  takeQueries(core.queriesDue(Clock::time_point()), radio);
  ASSERT_EQ(radio.size(), 3u);
  for (int reply = 0; reply < 30; ++reply) {
    SCOPED_TRACE(reply);
    ASSERT_FALSE(radio.empty());
    const std::string query = radio.front();
    radio.pop_front();
    const std::string answer = reply == 3 ? "?;" : replyTo(query);
    const std::size_t next = radio.empty() ? 0 : replyTo(radio.front()).size();
    EXPECT_EQ(core.replyEnded(Text(answer)).nextReplyLength, next) << "after " << answer;
    core.takeReply(Text(answer));
    takeQueries(core.queriesDue(Clock::time_point()), radio);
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
  MisbehavingRadio(Misbehaviour how, unsigned seed) : how_(how), random_(seed) {
    core_.start(now_);
    takeQueries(core_.queriesDue(now_), queue_);
  }

  // One step: the radio answers the oldest query it holds, or the tracker takes the oldest reply
  // on its way (the two run side by side, so replies may be on their way while the tracker sends).
  // A radio with nothing to answer and nothing on its way has the queries sent again after a
  // silent second.
  void turn(bool misbehave) {
    if (queue_.empty() && wire_.empty()) {
      now_ += std::chrono::seconds(1);
      takeQueries(core_.wake(now_, true), queue_);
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
    takeQueries(core_.queriesDue(now_), queue_);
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
    core_.heard(now_);
    core_.replyEnded(Text(reply));
    core_.takeReply(Text(reply));
  }

  TrackerCore core_{CoreSetup{4800, "", 0}};
  Clock::time_point now_;
  Misbehaviour how_;
  std::mt19937 random_;
  std::deque<std::string> queue_;  // the queries the radio has yet to answer
  std::deque<std::string> wire_;   // the replies on their way to the tracker
};

// Once the radio behaves again the tracker is back to one of each query in flight within a few
// turns, whatever the mix was (unasked replies taken for answers left a query two deep for good).
TEST(QueriesInFlight, AfterExtraAndLostRepliesTheLoopSettlesBackToOneOfEach) {
  const std::map<std::string, int> one{{"FA;", 1}, {"FB;", 1}, {"IF;", 1}};
  for (const Misbehaviour how :
       {Misbehaviour{"unasked", 0, 0, 10}, Misbehaviour{"doubled", 0, 1, 0},
        Misbehaviour{"lost and doubled", 10, 10, 0},
        Misbehaviour{"lost, doubled and unasked", 10, 10, 10},
        Misbehaviour{"a little of each", 30, 30, 30}}) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
      SCOPED_TRACE(std::string(how.name) + ", seed " + std::to_string(seed));
      MisbehavingRadio radio(how, seed);
      for (int each = 0; each < 200; ++each) radio.turn(true);
      radio.deepest(100);  // time to settle
      ASSERT_EQ(radio.deepest(60), one);
    }
  }
}

// An answer to a query none of which is outstanding counts as an answer and leaves the count at 0.
TEST(QueryBook, AnAnswerNeverTakesTheCountBelowZero) {
  QueryBook book;
  book.countAnswer(kQueryFA);
  EXPECT_EQ(book.outstanding(kQueryFA), 0u);
  EXPECT_EQ(book.record(kQueryFA).answered, 1u);
  book.sent(kQueryFA, std::nullopt);
  EXPECT_EQ(book.inFlight().vfoA, 1);
  EXPECT_EQ(book.inFlight().info + book.inFlight().vfoB, 0);
}

}  // namespace
}  // namespace dorvane
