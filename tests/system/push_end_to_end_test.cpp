// SPDX-License-Identifier: GPL-3.0-or-later
// dorvane --push against the simulated radio reporting by itself: both families of reports, the
// load while the knob stands still, a radio that stops reporting, one switched off and on, and
// the radio's AI setting put back at Alt-X and at a stop signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/gtest/tmux_session.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/test_files.h"

namespace dorvane {
namespace {

using namespace std::chrono_literals;
using testing::at;
using testing::Process;
using testing::readFile;
using testing::TempDir;
using testing::TmuxSession;
using testing::waitUntil;

const std::string kPushing = "PUSH";
const std::string kPolling = "POLL  no auto information: polling";

class PushEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }
  void TearDown() override {
    tmux.reset();
    radio.reset();
  }

  void startRadio(std::vector<std::string> options) {
    options.insert(options.begin(), DORVANE_RADIO_BIN);
    radio = std::make_unique<Process>(options);
    device = radio->readLine(10000).value_or("");
    ASSERT_FALSE(device.empty()) << "the radio printed no device";
  }
  // dorvane --push in tmux; the shell writes its pid, which becomes dorvane's.
  void startDorvane(const std::string& arguments = "--push") {
    const std::string pidFile = dir.path() + "/pid";
    std::remove(pidFile.c_str());  // the run before's: its pid may be another process's by now
    tmux = std::make_unique<TmuxSession>("ulimit -c 0; echo $$ > " + pidFile +
                                         "; exec " DORVANE_BIN " --no-config " + arguments + " " +
                                         device);
    ASSERT_TRUE(waitUntil([&] { return !readFile(pidFile).empty(); }));
    pid = std::stoi(readFile(pidFile));
  }
  std::string control(const std::string& command) {
    radio->writeLine(command);
    return radio->readLine(10000).value_or("");
  }
  std::string stateField(const std::string& name) {
    std::smatch match;
    const std::string state = control("state");
    if (!std::regex_search(state, match, std::regex(name + "=(\\d+)"))) return state;
    return match[1].str();
  }
  bool stateBecomes(const std::string& name, const std::string& value,
                    std::chrono::milliseconds within = 5000ms) {
    return waitUntil([&] { return stateField(name) == value; }, within);
  }
  bool marked(const std::string& text) {
    return tmux->waitFor([&](const TmuxSession::Capture& rows) {
      return rows[2].size() >= 40 + text.size() && rows[2].substr(40, text.size()) == text &&
             (rows[2].size() == 40 + text.size() ||
              rows[2].substr(40 + text.size()).find_first_not_of(' ') == std::string::npos);
    });
  }
  // Tracking on at +5 kHz once both VFOs are up.
  void trackAtFiveKilohertz() {
    ASSERT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 14.200.000 mHz"))) << tmux->screenDump();
    tmux->sendKeys("Space");
    ASSERT_TRUE(tmux->waitFor([](const TmuxSession::Capture& rows) {
      return rows[9] == at(32, "TRACK ON");
    })) << tmux->screenDump();
  }
  // The commands the radio takes in over `time`, a second at a time.
  double commandsPerSecond(std::chrono::seconds time) {
    const int before = std::stoi(stateField("received"));
    std::this_thread::sleep_for(time);
    return (std::stoi(stateField("received")) - before) / static_cast<double>(time.count());
  }

  TempDir dir;
  std::unique_ptr<Process> radio;
  std::string device;
  std::unique_ptr<TmuxSession> tmux;
  pid_t pid = 0;
};

TEST_F(PushEndToEndTest, BothFamiliesAreFollowedByTheirReportsAndAskedLittle) {
  struct Case {
    std::vector<std::string> radio;
    const char* ai;  // what dorvane switches on
  };
  const Case cases[] = {
      {{"--ai", "new", "--id", "019", "--vfoa", "14195000", "--vfob", "14200000"}, "2"},
      {{"--ai", "old", "--vfoa", "14195000", "--vfob", "14200000"}, "1"},  // a TS-850S
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ai);
    startRadio(c.radio);
    startDorvane();
    ASSERT_TRUE(marked(kPushing)) << tmux->screenDump();
    EXPECT_TRUE(stateBecomes("ai", c.ai));
    trackAtFiveKilohertz();
    // Idle: the heartbeat alone, some two queries a second.
    EXPECT_LE(commandsPerSecond(3s), 2.7);
    // The knob: VFO B follows from the report.
    control("vfoa 14196000");
    EXPECT_TRUE(stateBecomes("vfob", "14201000", 1500ms)) << tmux->screenDump();
    ASSERT_TRUE(tmux->rowIs(14, at(26, "VFO-A> 14.196.000 mHz"))) << tmux->screenDump();
    // Alt-X puts the radio's own setting back.
    tmux->sendKeys("M-x");
    ASSERT_TRUE(waitUntil([&] { return tmux->paneDead(); }));
    EXPECT_EQ(stateField("ai"), "0");
    tmux.reset();
    radio.reset();
  }
}

TEST_F(PushEndToEndTest, ARadioThatStopsReportingIsPolledAndTheTrackingGoesOn) {
  startRadio({"--ai", "new", "--id", "019", "--vfoa", "14195000", "--vfob", "14200000"});
  startDorvane();
  ASSERT_TRUE(marked(kPushing)) << tmux->screenDump();
  trackAtFiveKilohertz();
  control("ai 0");  // as the radio's own menu would
  control("vfoa 14197000");
  // The heartbeat's FA finds it within two seconds, and half a second later dorvane polls.
  ASSERT_TRUE(marked(kPolling)) << tmux->screenDump();
  EXPECT_TRUE(stateBecomes("vfob", "14202000", 1000ms));
  control("vfoa 14198000");
  EXPECT_TRUE(stateBecomes("vfob", "14203000", 1000ms));
  EXPECT_GT(commandsPerSecond(1s), 10);  // the paced loop
}

TEST_F(PushEndToEndTest, ARadioSwitchedOffAndOnIsSwitchedToReportAgain) {
  // A TS-870S takes AI1, which it loses when switched off.
  startRadio({"--ai", "new", "--id", "015", "--vfoa", "14195000", "--vfob", "14200000"});
  startDorvane();
  ASSERT_TRUE(marked(kPushing)) << tmux->screenDump();
  ASSERT_TRUE(stateBecomes("ai", "1"));
  trackAtFiveKilohertz();
  control("power off");
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(stateField("ai"), "0");
  control("power on");
  EXPECT_TRUE(stateBecomes("ai", "1", 3000ms)) << "dorvane did not switch reporting on again";
  control("vfoa 14199000");
  EXPECT_TRUE(stateBecomes("vfob", "14204000", 1000ms));
  EXPECT_TRUE(marked(kPushing));
}

TEST_F(PushEndToEndTest, AStopSignalPutsTheRadiosSettingBack) {
  for (const int signalNumber : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    startRadio({"--ai", "new", "--id", "019", "--vfoa", "14195000", "--vfob", "14200000"});
    startDorvane();
    ASSERT_TRUE(marked(kPushing)) << tmux->screenDump();
    ASSERT_TRUE(stateBecomes("ai", "2"));
    kill(pid, signalNumber);
    ASSERT_TRUE(waitUntil([&] { return tmux->paneDead(); }));
    EXPECT_TRUE(stateBecomes("ai", "0", 2000ms));
    tmux.reset();
    radio.reset();
  }
}

TEST_F(PushEndToEndTest, TheRigctlServiceReadsWhatTheRadioReportedAndItsSetsAreAnswered) {
  // A VFO A of its own, by which this run's service is told from another test's that may have
  // taken the same port for a moment.
  startRadio({"--ai", "new", "--id", "019", "--vfoa", "14187300", "--vfob", "14200000"});
  const std::uint16_t port = testing::freeLoopbackPort();
  startDorvane("--push --rigctld " + std::to_string(port));
  ASSERT_TRUE(marked(kPushing)) << tmux->screenDump();
  std::unique_ptr<testing::LoopbackClient> served;
  ASSERT_TRUE(waitUntil([&] {
    served = std::make_unique<testing::LoopbackClient>(port);
    return served->connected() && served->send("f\n") && served->lines(1, 1000) == "14187300\n";
  })) << "the service does not answer with this run's radio";
  testing::LoopbackClient& client = *served;
  // The report alone brings each change, 250 ms after it: the heartbeat's IF comes only once a
  // second.
  for (int turn = 1; turn <= 5; ++turn) {
    const std::string hz = std::to_string(14196000 + 100 * turn);
    control("vfoa " + hz);
    std::this_thread::sleep_for(250ms);
    ASSERT_TRUE(client.send("f\n"));
    EXPECT_EQ(client.lines(1), hz + "\n") << "turn " << turn;
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_TRUE(client.send("F 14100000\n"));
  EXPECT_EQ(client.lines(1, 3000), "RPRT 0\n");
  EXPECT_EQ(stateField("vfoa"), "14100000");
}

TEST_F(PushEndToEndTest, WithoutPushTheRadioIsPolledAndNothingIsMarked) {
  startRadio({"--ai", "new", "--id", "019", "--vfoa", "14195000", "--vfob", "14200000"});
  startDorvane("");
  ASSERT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 14.200.000 mHz"))) << tmux->screenDump();
  EXPECT_EQ(stateField("ai"), "0");
  EXPECT_GT(commandsPerSecond(1s), 10);
  EXPECT_LE(tmux->capture()[2].size(), 39u);  // the marks end the row
}

}  // namespace
}  // namespace dorvane
