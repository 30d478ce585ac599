// SPDX-License-Identifier: GPL-3.0-or-later
// The core with push, fed as the poll loop feeds it on a clock the test moves: the start, the
// heartbeat while the radio reports, the reports taken without queries, the fall back when
// reports go missing, the retry, and the radio's setting put back.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

#include "core_run.h"
#include "support/replies.h"
#include "tracker/core/tracker_core.h"

namespace dorvane {
namespace {

using namespace std::chrono_literals;
using testing::CoreRun;
using testing::infoReply;

std::string vfoA(std::uint64_t hz) {
  std::string digits = std::to_string(hz);
  return "FA" + std::string(11 - digits.size(), '0') + digits + ";";
}
std::string vfoB(std::uint64_t hz) {
  std::string digits = std::to_string(hz);
  return "FB" + std::string(11 - digits.size(), '0') + digits + ";";
}
const std::string kSpace = " ";

CoreSetup pushSetup() {
  return {4800, "/dev/ttyS0", 0, kDefaultTxLimit, true};
}

// A run started with push against a radio of the given ID and AI setting, whose first heartbeat
// has been answered: VFO A at 14.195 MHz, VFO B at 14.200 MHz.
struct PushRun {
  explicit PushRun(const std::string& id = "019", const std::string& setting = "AI0;") {
    run.start();
    EXPECT_EQ(run.sent(), "AI;ID;");
    run.fromRadio(setting + "ID" + id + ";");
    switchedOn = run.sent();
    answerHeartbeat();
  }
  void answerHeartbeat() { run.fromRadio(infoReply(vfoAt) + vfoA(vfoAt) + vfoB(14200000)); }
  CoreRun run{pushSetup()};
  std::string switchedOn;
  std::uint64_t vfoAt = 14195000;
};

TEST(PushTest, WithoutPushTheStartIsAsEver) {
  CoreRun run;
  run.start();
  EXPECT_EQ(run.sent(), "AI0;IF;FA;FB;");
  EXPECT_EQ(run.core.lastWords(), "");
  EXPECT_TRUE(run.core.restoreAutoInfo().sends.empty());
}

TEST(PushTest, TheStartSwitchesReportingOnByTheRadiosModel) {
  struct Case {
    const char* answers;  // to "AI;ID;"
    const char* switchOn;
    const char* restore;
  };
  const Case cases[] = {
      {"AI0;ID019;", "AI2;", "AI0;"},  // TS-2000 and later take AI2
      {"AI0;ID024;", "AI2;", "AI0;"},
      {"AI1;ID009;", "AI1;", "AI1;"},  // TS-850S, the older family; its own setting kept
      {"AI0;ID015;", "AI1;", "AI0;"},  // TS-870S
      {"AI2;ID021;", "AI2;", "AI2;"},
      {"AI0;ID099;", "AI1;", "AI0;"},  // an unknown model: AI1, which every one takes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    CoreRun run(pushSetup());
    run.start();
    EXPECT_EQ(run.sent(), "AI;ID;");
    EXPECT_EQ(run.core.lastWords(), "");  // nothing switched on yet: nothing to put back
    run.fromRadio(c.answers);
    EXPECT_EQ(run.sent(), std::string(c.switchOn) + "IF;FA;FB;");
    EXPECT_TRUE(run.redrawn().push);
    EXPECT_TRUE(run.core.autoInfo().reporting());
    const Actions restored = run.core.restoreAutoInfo();
    ASSERT_EQ(restored.sends.size(), 1u);
    EXPECT_EQ(restored.sends[0].text.bytes(), c.restore);
    EXPECT_EQ(run.core.lastWords(), std::string(";") + c.restore);
  }
}

TEST(PushTest, ARadioThatDoesNotSayIsSwitchedOnAfterASecondAndPutBackToOff) {
  CoreRun run(pushSetup());
  run.start();
  EXPECT_EQ(run.sent(), "AI;ID;");
  run.fromRadio("?;?;");
  run.pass(900ms);
  EXPECT_EQ(run.sent(), "");
  run.pass(100ms);
  EXPECT_EQ(run.sent(), "AI1;IF;FA;FB;");
  EXPECT_EQ(run.core.lastWords(), ";AI0;");
}

TEST(PushTest, ReportsAreTakenWithoutQueriesAndTheHeartbeatAloneAsks) {
  PushRun push;
  EXPECT_EQ(push.switchedOn, "AI2;IF;FA;FB;");
  CoreRun& run = push.run;
  run.key(kSpace);  // tracking on at VFO B - VFO A = +5 kHz
  ASSERT_TRUE(run.core.tracking().on());
  run.sent();
  // The knob turns: a report every 20 ms for most of a second, and no FA query goes out.
  std::string expected;
  for (int step = 1; step <= 40; ++step) {
    run.pass(20ms);
    const std::uint64_t hz = 14195000 + 10 * step;
    run.fromRadio(vfoA(hz));
    expected += "FB000" + std::to_string(hz + 5000) + ";";
    EXPECT_EQ(run.core.report().lastVfoA().bytes(), vfoA(hz));
  }
  EXPECT_EQ(run.sent(), expected);
  for (Query query : kAllQueries) EXPECT_EQ(run.core.book().outstanding(query), 0u);
  // The rigctl service and the log take the reports as replies.
  EXPECT_EQ(run.guestReplies().back(), vfoA(14195400));
  // The heartbeat: IF each second, FA and FB every two.
  run.pass(200ms);
  EXPECT_EQ(run.sent(), "IF;");
  run.fromRadio(infoReply(14195400));
  run.pass(1s);
  EXPECT_EQ(run.sent(), "IF;FA;FB;");
  run.fromRadio(infoReply(14195400) + vfoA(14195400));
  EXPECT_EQ(run.sent(), "FB00014200400;");  // an answered FA retunes too
  run.fromRadio(vfoB(14200400));
  // Idle for a minute: the radio is asked twice a second on average, and nothing else.
  int queries = 0;
  for (int tenth = 0; tenth < 600; ++tenth) {
    run.pass(100ms);
    const std::string sent = run.sent();
    queries += static_cast<int>(sent.size()) / 3;
    for (std::size_t at = 0; at < sent.size(); at += 3) {
      const std::string query = sent.substr(at, 3);
      run.fromRadio(query == "IF;"   ? infoReply(14195400)
                    : query == "FA;" ? vfoA(14195400)
                                     : vfoB(14200400));
    }
    run.sent();
  }
  EXPECT_GE(queries, 118);
  EXPECT_LE(queries, 122);
  EXPECT_TRUE(run.core.autoInfo().reporting());
}

TEST(PushTest, AQuietRadioThatAnswersTheHeartbeatIsNotTakenForOneSwitchedOff) {
  PushRun push;
  CoreRun& run = push.run;
  run.sent();
  // The radio answers each heartbeat 50 ms after it: the second without a character from it
  // ends while a heartbeat query is out, which is no silence of a radio gone.
  std::string sent, owed;
  for (int step = 0; step < 400; ++step) {
    run.pass(50ms);
    const std::string answering = std::exchange(owed, {});
    for (std::size_t at = 0; at < answering.size(); at += 3) {
      const std::string query = answering.substr(at, 3);
      run.fromRadio(query == "IF;"   ? infoReply(14195000)
                    : query == "FA;" ? vfoA(14195000)
                                     : vfoB(14200000));
    }
    owed = run.sent();
    sent += owed;
  }
  EXPECT_EQ(sent.find("AI"), std::string::npos) << sent;
  EXPECT_EQ(sent.size(), 40u * 3) << sent;  // 20 s: 20 IF, 10 FA, 10 FB
}

TEST(PushTest, AHeartbeatDueInTheMiddleOfAReportWaitsWithoutWakingTheLoop) {
  PushRun push;
  CoreRun& run = push.run;
  run.pass(990ms);
  run.sent();
  // A report has begun when the heartbeat's IF falls due: the loop sleeps until the reply ends
  // (or the silent second), instead of waking again at once, for every character's time.
  run.core.heard(run.now);
  const auto now = run.now + 20ms;
  const Actions woke = run.core.wake(now, false);
  EXPECT_FALSE(woke.pacedQueriesDue);
  ASSERT_TRUE(woke.wakeBy.has_value());
  EXPECT_GT(*woke.wakeBy, now);
  // Between replies it is due.
  EXPECT_TRUE(run.core.wake(now, true).pacedQueriesDue);
}

TEST(PushTest, AGuestsCommandsAreFollowedByTheHeartbeatAtOnce) {
  PushRun push;
  CoreRun& run = push.run;
  run.pass(300ms);
  run.sent();
  // A radio need not report what was set through its port: the queries show it.
  run.guestCommands("FA00014100000;", "rigctl client 1");
  EXPECT_EQ(run.sent(), "FA00014100000;IF;FA;FB;");
}

TEST(PushTest, TheOlderFamilysInfoReportMovesVfoB) {
  PushRun push("009");
  EXPECT_EQ(push.switchedOn, "AI1;IF;FA;FB;");
  CoreRun& run = push.run;
  run.key(kSpace);
  run.sent();
  run.pass(100ms);
  run.fromRadio(infoReply(14196000));
  EXPECT_EQ(run.sent(), "FB00014201000;");
  EXPECT_EQ(run.core.report().lastVfoA().bytes(), vfoA(14196000));
  // With VFO B on the display the IF is VFO B's: it moves nothing.
  run.fromRadio(infoReply(14201000, '1'));
  EXPECT_EQ(run.sent(), "");
  // The heartbeat's FA shows what the reports showed: no fall back.
  run.pass(2s);
  EXPECT_EQ(run.sent(), "IF;FA;FB;");
  run.fromRadio(infoReply(14196000) + vfoA(14196000) + vfoB(14201000));
  run.pass(1s);
  EXPECT_TRUE(run.core.autoInfo().reporting());
}

TEST(PushTest, MissingReportsFallBackToPollingAndAreTriedAgainAfterAMinute) {
  PushRun push("015");
  CoreRun& run = push.run;
  run.sent();
  run.redrawn();
  // The radio stopped reporting and the knob turned: the heartbeat's FA shows it.
  run.pass(2s);
  EXPECT_EQ(run.sent(), "IF;FA;FB;");
  run.fromRadio(infoReply(14195000) + vfoA(14197000) + vfoB(14200000));
  run.pass(400ms);
  EXPECT_TRUE(run.core.autoInfo().reporting());
  EXPECT_FALSE(run.redrawn().push);
  run.pass(100ms);
  EXPECT_TRUE(run.core.autoInfo().fellBack());
  EXPECT_TRUE(run.redrawn().push);
  // Polling at once: unpaced, every reply brings its own query again.
  EXPECT_EQ(run.sent(), "IF;FA;FB;");
  run.fromRadio(infoReply(14197000) + vfoA(14197000) + vfoB(14200000));
  EXPECT_EQ(run.sent(), "IF;FA;FB;");
  // A minute on, auto-information is switched on again, and the heartbeat takes over.
  for (int second = 0; second < 59; ++second) {
    run.pass(1s);
    run.fromRadio(infoReply(14197000) + vfoA(14197000) + vfoB(14200000));
  }
  run.sent();
  EXPECT_TRUE(run.core.autoInfo().fellBack());
  run.pass(1s);
  // The silent second sends the polling's queries again; they are in flight, so the heartbeat
  // waits for their replies.
  EXPECT_EQ(run.sent(), "IF;FA;FB;AI1;");
  EXPECT_TRUE(run.core.autoInfo().reporting());
  EXPECT_TRUE(run.redrawn().push);
  run.fromRadio(infoReply(14197000) + vfoA(14197000) + vfoB(14200000));
  EXPECT_EQ(run.sent(), "IF;FA;FB;");
  run.fromRadio(infoReply(14197000) + vfoA(14197000) + vfoB(14200000));
  run.pass(1s);
  EXPECT_EQ(run.sent(), "IF;");
}

TEST(PushTest, AReportThatTrailsTheHeartbeatKeepsReportingOn) {
  struct Case {
    const char* name;
    std::uint64_t reported;  // the report after the heartbeat's answer of 14.196 MHz
  };
  const Case cases[] = {{"the same value", 14196000}, {"a later value", 14196500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PushRun push;
    CoreRun& run = push.run;
    run.pass(2s);
    EXPECT_EQ(run.sent(), "IF;FA;FB;");
    run.fromRadio(infoReply(14195000) + vfoA(14196000) + vfoB(14200000));
    run.pass(300ms);
    run.fromRadio(vfoA(c.reported));
    run.pass(1s);
    EXPECT_TRUE(run.core.autoInfo().reporting());
  }
}

TEST(PushTest, ReportsAmongTheHeartbeatsRepliesLeaveNoQueryCountedShortOrTwice) {
  PushRun push;
  CoreRun& run = push.run;
  run.pass(2s);
  EXPECT_EQ(run.sent(), "IF;FA;FB;");
  // A report ahead of the heartbeat's IF, one between, and one doubled.
  run.fromRadio(vfoA(14195100) + infoReply(14195100) + vfoA(14195100) + vfoA(14195200) +
                vfoA(14195200) + vfoB(14200000));
  for (Query query : kAllQueries) EXPECT_EQ(run.core.book().outstanding(query), 0u) << query;
  EXPECT_EQ(run.core.report().lastVfoA().bytes(), vfoA(14195200));
  run.pass(2s);
  EXPECT_EQ(run.sent(), "IF;FA;FB;");
  // A report with nothing in flight, then the replies: the same.
  run.fromRadio(vfoB(14200100) + infoReply(14195200) + vfoA(14195200) + vfoB(14200100));
  for (Query query : kAllQueries) EXPECT_EQ(run.core.book().outstanding(query), 0u) << query;
}

TEST(PushTest, ARadioSwitchedOffAndOnIsSwitchedToReportAgain) {
  PushRun push("015");  // AI1, which a radio loses when it is switched off
  CoreRun& run = push.run;
  run.sent();
  run.pass(1s);
  EXPECT_EQ(run.sent(), "IF;");
  // Off: nothing answers; the queries go out again after each silent second.
  run.pass(3s, 500ms);
  run.sent();
  // On again: its first answer brings AI1 back.
  run.fromRadio(infoReply(14195000));
  EXPECT_EQ(run.sent().substr(0, 4), "AI1;");
  EXPECT_TRUE(run.core.autoInfo().reporting());
}

TEST(PushTest, AHeartbeatReplyLostIsAskedAgainAfterTwoPeriods) {
  PushRun push;
  CoreRun& run = push.run;
  // Reports keep the line busy, so no silent second comes; the IF's reply is lost.
  run.pass(1s);
  EXPECT_EQ(run.sent(), "IF;");
  std::string sent;
  for (int step = 0; step < 100; ++step) {
    run.pass(20ms);
    run.fromRadio(vfoA(14195000 + 10 * step));
    sent += run.sent();
  }
  EXPECT_NE(sent.find("IF;"), std::string::npos);
  EXPECT_EQ(sent.find("FA;"), sent.rfind("FA;"));  // FA once, by its own period
}

}  // namespace
}  // namespace dorvane
