// SPDX-License-Identifier: GPL-3.0-or-later
// The pace of the queries, on the core fed as the poll loop feeds it: a radio that answers at
// once, and time that moves only as the test moves it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core_run.h"
#include "devices/serial/line_speeds.h"
#include "support/replies.h"
#include "tracker/tracker.h"

namespace dorvane {
namespace {

using namespace std::chrono_literals;

// The commands in a text, each with its ";".
std::vector<std::string> commandsIn(const std::string& text) {
  std::vector<std::string> commands;
  for (std::size_t at = 0, end; (end = text.find(';', at)) != std::string::npos; at = end + 1) {
    commands.push_back(text.substr(at, end + 1 - at));
  }
  return commands;
}

std::size_t countOf(const std::vector<std::string>& commands, const std::string& command) {
  std::size_t count = 0;
  for (const std::string& c : commands) count += c == command ? 1 : 0;
  return count;
}

// A radio that answers IF, FA and FB as soon as it has them, in order, and takes VFO B commands.
// A test may have it leave IF, FA or FB queries unanswered, hold its replies back from an FA
// query on (a processing time) until let go, or fall silent.
class InstantRadio {
 public:
  // The replies to what went out since it last answered (the poll loop's line gives it what is
  // new whenever the tracker comes to wait).
  std::string answer(const std::string& sent) {
    written += sent;
    std::string replies;
    if (!holding && !held_.empty()) replies = std::move(held_), held_.clear();
    for (std::size_t end; (end = written.find(';', parsed_)) != std::string::npos;) {
      const std::string command = written.substr(parsed_, end + 1 - parsed_);
      parsed_ = end + 1;
      if (command.size() == 14 && command.compare(0, 2, "FB") == 0) {
        vfoB_ = std::stoull(command.substr(2, 11));
      } else if (silent || answersLeft <= 0) {
        continue;
      } else if (command == "IF;") {
        if (ifLeftUnanswered > 0) {
          --ifLeftUnanswered;
          continue;
        }
        (holding ? held_ : replies) += testing::infoReply(kVfoA);
      } else if (command == "FA;") {
        if (faLeftUnanswered > 0) {
          --faLeftUnanswered;
          continue;
        }
        if (holdFromFa) holding = true, holdFromFa = false;
        (holding ? held_ : replies) += testing::vfoReply('A', kVfoA);
      } else if (command == "FB;") {
        if (fbLeftUnanswered > 0) {
          --fbLeftUnanswered;
          continue;
        }
        (holding ? held_ : replies) += testing::vfoReply('B', vfoB_);
      } else {
        continue;
      }
      --answersLeft;
    }
    return replies;
  }

  bool silent = false;
  bool holdFromFa = false;  // the next FA query and what follows it are held back
  bool holding = false;     // until this is cleared
  int ifLeftUnanswered = 0;
  int faLeftUnanswered = 0;
  int fbLeftUnanswered = 0;
  int answersLeft = 100000;  // a loop without a pace stops when they run out
  std::string written;       // everything sent to it

 private:
  static constexpr std::uint64_t kVfoA = 14'195'000;
  std::uint64_t vfoB_ = 14'190'000;
  std::size_t parsed_ = 0;
  std::string held_;
};

class PaceTest : public ::testing::Test {
 protected:
  void startAt(unsigned lineSpeed, unsigned linePace) {
    run = std::make_unique<testing::CoreRun>(
        CoreSetup{lineSpeed, "/dev/ttyUSB0", linePace},
        [this](const std::string& sent) { return radio.answer(sent); });
    run->start();
  }

  // Moves the time on by `time` in steps, the loop waking at the end of each.
  void letTimePass(std::chrono::nanoseconds time, std::chrono::nanoseconds step = 1ms) {
    run->pass(std::chrono::ceil<testing::CoreRun::Clock::duration>(time),
              std::chrono::ceil<testing::CoreRun::Clock::duration>(step));
  }

  std::vector<std::string> commands() { return commandsIn(run->wire()); }
  void type(const std::string& key) { run->key(key); }

  // Switches tracking on and lets time pass until an FA reply has brought a VFO B command.
  void trackingOn() {
    type(" ");
    const auto retuned = [&] {
      for (const std::string& c : commands()) {
        if (c.size() == 14 && c.compare(0, 2, "FB") == 0) return true;
      }
      return false;
    };
    for (int i = 0; i < 100 && !retuned(); ++i) letTimePass(10ms);
    ASSERT_TRUE(retuned());
  }

  InstantRadio radio;
  std::unique_ptr<testing::CoreRun> run;
};

struct PaceRow {
  unsigned speed;
  unsigned pace;
};

class PaceRowTest : public PaceTest, public ::testing::WithParamInterface<PaceRow> {};

// In a second, each query goes out once at the start and then once a cycle's time.
TEST_P(PaceRowTest, NoMoreCyclesThanThePaceAllows) {
  const PaceRow row = GetParam();
  startAt(row.speed, row.pace);
  letTimePass(1000ms);
  const std::vector<std::string> sent = commands();
  for (const char* query : {"IF;", "FA;", "FB;"}) {
    EXPECT_LE(countOf(sent, query), row.pace + 1) << query;
    EXPECT_GE(countOf(sent, query), row.pace - 1) << query;
  }
}

INSTANTIATE_TEST_SUITE_P(DefaultAndGiven, PaceRowTest,
                         ::testing::Values(PaceRow{38400, defaultPace(38400)},
                                           PaceRow{115200, defaultPace(115200)}, PaceRow{4800, 5}),
                         [](const auto& info) {
                           return std::to_string(info.param.speed) + "BitsPace" +
                                  std::to_string(info.param.pace);
                         });

// At the usual speed and without a pace, the loop is the described one: each reply brings its
// query again at once, IF, FA, FB in turn, however little time passes.
TEST_F(PaceTest, TheDescribedLoopAtTheUsualSpeedAsksAgainAtOnce) {
  radio.answersLeft = 300;
  startAt(kUsualSpeed, defaultPace(kUsualSpeed));
  const std::vector<std::string> sent = commands();
  ASSERT_EQ(sent.size(), 1u + 300 + 3);
  EXPECT_EQ(sent[0], "AI0;");
  for (std::size_t i = 1; i < sent.size(); ++i) {
    static const char* const kTurn[] = {"IF;", "FA;", "FB;"};
    EXPECT_EQ(sent[i], kTurn[(i - 1) % 3]) << i;
  }
}

// While tracking, FA goes out first and up to five times a cycle; IF and FB keep the pace.
TEST_F(PaceTest, WhileTrackingFaGoesFirstAndUpToFiveTimesAsOften) {
  startAt(38400, 20);
  letTimePass(100ms);
  trackingOn();
  const std::size_t before = commands().size();
  letTimePass(1000ms);
  const std::vector<std::string> all = commands();
  const std::vector<std::string> sent(all.begin() + static_cast<long>(before), all.end());
  EXPECT_LE(countOf(sent, "FA;"), 101u);
  EXPECT_GE(countOf(sent, "FA;"), 95u);
  EXPECT_LE(countOf(sent, "IF;"), 21u);
  EXPECT_LE(countOf(sent, "FB;"), 21u);
  // The query before each IF; is FA; (a VFO B command may stand between them when the FA reply
  // came before the IF; went out).
  std::string query;
  for (const std::string& c : sent) {
    if (c.size() == 14 && c.compare(0, 2, "FB") == 0) continue;
    if (c == "IF;") {
      EXPECT_TRUE(query == "FA;") << "IF; after " << query;
    }
    query = c;
  }
}

// While tracking, IF and FB go out only right behind an FA query, even when time moves in steps
// that are not whole milliseconds (here 0.7 ms): the FA sends then drift against the IF and FB
// deadlines, which fall due between two FA queries, and they wait for the next one.
TEST_F(PaceTest, WhileTrackingIfAndFbGoOutOnlyRightBehindAnFaQuery) {
  startAt(38400, 20);
  letTimePass(100ms);
  type(" ");
  const auto isSet = [](const std::string& c) {
    return c.size() == 14 && c.compare(0, 2, "FB") == 0;
  };
  const auto retuned = [&] {
    for (const std::string& c : commands()) {
      if (isSet(c)) return true;
    }
    return false;
  };
  for (int i = 0; i < 100 && !retuned(); ++i) letTimePass(10ms);
  ASSERT_TRUE(retuned());
  const std::size_t before = commands().size();
  letTimePass(700ms, 700us);
  const std::vector<std::string> all = commands();
  const std::vector<std::string> sent(all.begin() + static_cast<long>(before), all.end());
  EXPECT_GE(countOf(sent, "IF;"), 10u);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == "IF;") {
      EXPECT_TRUE(i > 0 && sent[i - 1] == "FA;") << "IF; not right behind FA; at " << i;
    }
    if (sent[i] == "FB;") {
      EXPECT_TRUE(i > 0 && (sent[i - 1] == "IF;" || sent[i - 1] == "FA;"))
          << "FB; not right behind FA; or IF; at " << i;
    }
  }
}

// While tracking, an IF or FB query that falls due while FA's reply is on its way waits for it
// and goes out right behind the next FA query; when FA's reply is lost, they go out a cycle's
// time after they fell due, and their replies bring FA again.
TEST_F(PaceTest, WhileTrackingIfAndFbWaitForTheFaReplyOnItsWay) {
  startAt(38400, 20);
  letTimePass(100ms);
  type(" ");
  const auto isSet = [](const std::string& c) {
    return c.size() == 14 && c.compare(0, 2, "FB") == 0;
  };
  const auto sets = [&] {
    std::size_t n = 0;
    for (const std::string& c : commands()) n += isSet(c) ? 1 : 0;
    return n;
  };
  for (int i = 0; i < 100 && sets() == 0; ++i) letTimePass(10ms);
  ASSERT_GT(sets(), 0u);
  // Right after an IF query: the next falls due 50 ms later, with FA's reply still held back.
  const std::size_t ifs = countOf(commands(), "IF;");
  for (int i = 0; i < 100 && countOf(commands(), "IF;") == ifs; ++i) letTimePass(1ms);
  ASSERT_GT(countOf(commands(), "IF;"), ifs);
  radio.holdFromFa = true;
  const std::size_t before = commands().size();
  letTimePass(70ms);
  const auto sentSince = [&](std::size_t from) {
    const std::vector<std::string> all = commands();
    return std::vector<std::string>(all.begin() + static_cast<long>(from), all.end());
  };
  std::vector<std::string> sent = sentSince(before);
  EXPECT_EQ(countOf(sent, "IF;"), 0u) << "IF; went out while FA's reply was on its way";
  EXPECT_EQ(countOf(sent, "FA;"), 1u);
  radio.holding = false;
  letTimePass(1ms);
  sent = sentSince(before);
  ASSERT_EQ(countOf(sent, "IF;"), 1u) << radio.written.substr(radio.written.size() - 80);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == "IF;") {
      EXPECT_TRUE(i > 0 && sent[i - 1] == "FA;") << "IF; at " << i;
    }
  }

  // A lost FA reply: the next FA query goes unanswered.
  radio.faLeftUnanswered = 1;
  const std::size_t lost = commands().size();
  letTimePass(110ms);
  sent = sentSince(lost);
  EXPECT_GE(countOf(sent, "IF;"), 1u) << "IF; held back by a lost FA reply";
  letTimePass(200ms);
  sent = sentSince(lost);
  EXPECT_GE(countOf(sent, "FA;"), 2u) << "FA; not asked again after its reply was lost";
}

// The pace's deadline is kept to the nanosecond, however far from a whole millisecond the wait
// for it begins: here a key wakes the tracker 0.4 ms after the queries went out, and it waits
// again for the 50 ms of the pace from there.
TEST_F(PaceTest, QueriesGoOutWhenThePaceAllowsNeitherSoonerNorLater) {
  startAt(38400, 20);
  ASSERT_EQ(countOf(commands(), "IF;"), 1u) << radio.written;
  letTimePass(400us, 400us);
  type("x");  // a key that does nothing
  letTimePass(49ms + 500us, 500us);
  EXPECT_EQ(countOf(commands(), "IF;"), 1u) << "asked again before the pace allows";
  letTimePass(100us, 100us);
  EXPECT_EQ(countOf(commands(), "IF;"), 2u) << "not asked again when the pace allows";
  EXPECT_EQ(countOf(commands(), "FB;"), 2u);
}

// A lost reply is asked again once the other two have each been answered twice since, without
// waiting for the pace; a silent radio is asked again one second after its last character.
TEST_F(PaceTest, TheRecoveryRulesHoldUnderThePace) {
  radio.ifLeftUnanswered = 1;
  startAt(38400, 20);
  EXPECT_EQ(countOf(commands(), "IF;"), 1u) << radio.written;
  // FA and FB were answered at once, and are answered again when asked 50 ms later.
  letTimePass(49ms);
  EXPECT_EQ(countOf(commands(), "IF;"), 1u);
  letTimePass(1ms);
  EXPECT_EQ(countOf(commands(), "IF;"), 2u) << radio.written;

  // The radio falls silent after those replies: the queries due at 100 ms go unanswered, and
  // all three are asked again a second after its last character.
  radio.silent = true;
  letTimePass(60ms);
  const std::size_t before = commands().size();
  letTimePass(939ms);
  EXPECT_EQ(commands().size(), before) << "asked again before a silent second";
  letTimePass(1ms);
  const std::vector<std::string> all = commands();
  ASSERT_EQ(all.size(), before + 3) << radio.written;
  EXPECT_EQ(all[before] + all[before + 1] + all[before + 2], "IF;FA;FB;");
}

// While tracking, FA is answered several times in a row with the same reply (VFO A stands still)
// while the reply to IF or FB is lost. Those answers are answers, not a reply sent twice: the
// lost reply was passed over by the ones after it, so nothing is owed ahead of FA's sends. FA goes
// on at its rate, and the lost query is asked again once FA has been answered four times.
class LostWhileTrackingTest : public PaceTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(LostWhileTrackingTest, HoldsNoQueryBack) {
  const std::string lost = GetParam();
  startAt(38400, 20);
  letTimePass(100ms);
  trackingOn();
  const std::size_t before = commands().size();
  (lost == "IF;" ? radio.ifLeftUnanswered : radio.fbLeftUnanswered) = 1;
  letTimePass(200ms);
  const std::vector<std::string> all = commands();
  const std::vector<std::string> sent(all.begin() + static_cast<long>(before), all.end());
  EXPECT_EQ(radio.ifLeftUnanswered + radio.fbLeftUnanswered, 0) << "nothing was lost";
  EXPECT_GE(countOf(sent, "FA;"), 19u) << radio.written;
  // Its pace brings it within 50 ms and it is lost; FA's answers bring it again 40 ms on, and
  // the pace once more before the end.
  EXPECT_GE(countOf(sent, lost), 3u) << radio.written;
}

// A stray character (a cable touched, the radio switched on) starts a reply that never ends while
// the pace holds the queries back: the silent second drops it, and the queries go on.
TEST_F(PaceTest, AStrayCharacterHoldsNoQueryBackForLongerThanASilentSecond) {
  startAt(115200, 20);
  letTimePass(100ms);
  trackingOn();
  run->fromRadio("A");
  const std::size_t before = commands().size();
  letTimePass(999ms);
  letTimePass(200ms);
  const std::vector<std::string> all = commands();
  const std::vector<std::string> sent(all.begin() + static_cast<long>(before), all.end());
  EXPECT_GE(countOf(sent, "FA;"), 15u) << radio.written.substr(radio.written.size() - 80);
  EXPECT_GE(countOf(sent, "IF;"), 3u);
}

INSTANTIATE_TEST_SUITE_P(IfOrFb, LostWhileTrackingTest, ::testing::Values("IF;", "FB;"),
                         [](const auto& info) { return info.param.substr(0, 2); });

}  // namespace
}  // namespace dorvane
