// SPDX-License-Identifier: GPL-3.0-or-later
// make demo in a real terminal: tools/demo.sh tells how to turn the simulated radio's knob and
// waits for Enter; the screen first shows the radio's start state, tools/demo-knob turns the knob,
// switches the radio off and on, and the first space bar starts the radio's own knob turning.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "support/gtest/tmux_session.h"
#include "support/process.h"
#include "support/test_files.h"

namespace dorvane {
namespace {

using testing::Process;
using testing::TempDir;
using testing::TmuxSession;

constexpr int kWait = 10000;  // ms

std::string buildDir() {
  const std::string bin = DORVANE_BIN;
  return bin.substr(0, bin.rfind('/'));
}

bool showsRow(const TmuxSession::Capture& screen, const std::string& row) {
  for (const auto& line : screen)
    if (line == row) return true;
  return false;
}

std::string dump(const TmuxSession::Capture& screen) {
  std::string text;
  for (const auto& line : screen) text += line + "\n";
  return text;
}

const std::string kVfoA = "                         VFO-A> ";
const std::string kVfoB = "                         VFO-B> ";

class DemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    run = dir.path() + "/run";
  }

  struct Answer {
    int status = -1;
    std::string output;  // standard output and standard error, lines joined by "\n"
  };
  // tools/demo-knob with `arguments`, on the demo's run directory.
  Answer knob(std::vector<std::string> arguments) {
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1",
                                     DORVANE_SOURCE_DIR "/tools/demo-knob"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Process child(argv, {{"DORVANE_DEMO_RUN", run}});
    Answer answer;
    while (auto line = child.readLine(kWait))
      answer.output += (answer.output.empty() ? "" : "\n") + *line;
    const auto status = child.waitExit(kWait);
    if (status && !status->signaled) answer.status = status->code;
    return answer;
  }

  TempDir dir;
  std::string run;
};

TEST_F(DemoTest, KnobTurnsFromASecondTerminalAndTheSweepWaitsForTheSpaceBar) {
  // The exit status goes to a file: the pane's shell stays to keep the screen.
  const std::string status = dir.path() + "/status";
  TmuxSession demo(DORVANE_SOURCE_DIR "/tools/demo.sh " + buildDir() + "; echo $? >" + status +
                       "; exec sleep 600",
                   {"DORVANE_DEMO_RUN=" + run});
  // Before dorvane takes the screen: the command for the second terminal, then the prompt.
  ASSERT_TRUE(demo.waitFor([](const TmuxSession::Capture& screen) {
    bool told = false, asked = false;
    for (const auto& line : screen) {
      told = told || line.find("tools/demo-knob +1000") != std::string::npos;
      asked = asked || line.rfind("Press Enter", 0) == 0;
    }
    return told && asked;
  })) << dump(demo.lastCapture());
  demo.sendKeys("Enter");

  // The radio's start state, left alone by the radio until tracking starts.
  ASSERT_TRUE(demo.waitFor([](const TmuxSession::Capture& screen) {
    return showsRow(screen, kVfoA + "14.195.000 mHz") && showsRow(screen, kVfoB + "14.192.000 mHz");
  })) << dump(demo.lastCapture());
  Answer turned = knob({"+1000"});
  EXPECT_EQ(turned.status, 0) << turned.output;
  EXPECT_EQ(turned.output, "ok");
  ASSERT_TRUE(demo.waitFor([](const TmuxSession::Capture& screen) {
    return showsRow(screen, kVfoA + "14.196.000 mHz");
  })) << dump(demo.lastCapture());
  turned = knob({"-500"});
  EXPECT_EQ(turned.output, "ok");
  Answer state = knob({"state"});
  EXPECT_EQ(state.output.rfind("ok vfoa=14195500 vfob=14192000 ", 0), 0u) << state.output;

  // Off and on again, and silent: the radio's own answers to its power and state.
  EXPECT_EQ(knob({"off"}).output, "ok");
  EXPECT_EQ(knob({"power"}).output, "ok power=0");
  EXPECT_EQ(knob({"on"}).output, "ok");
  EXPECT_EQ(knob({"power"}).output, "ok power=1");
  EXPECT_EQ(knob({"silent"}).output, "ok");
  state = knob({"state"});
  EXPECT_NE(state.output.find(" silent=1 "), std::string::npos) << state.output;
  EXPECT_EQ(knob({"talk"}).output, "ok");
  const Answer refused = knob({"knob", "sideways"});
  EXPECT_EQ(refused.status, 1) << refused.output;
  EXPECT_EQ(refused.output.rfind("error: ", 0), 0u) << refused.output;

  // A switch-off cuts short the reply on its way, if one was: joined to the first reply after
  // the radio is back, what came of it stands as the latest FA or FB reply until a whole one of
  // its kind comes, and until then the space bar does nothing. The screen shows such a reply as
  // it showed the whole one before it, so both VFOs go to frequencies they have not had, and the
  // space bar waits until the screen shows both: each from a whole reply sent since.
  EXPECT_EQ(knob({"+1500"}).output, "ok");
  EXPECT_EQ(knob({"vfob", "14193000"}).output, "ok");
  ASSERT_TRUE(demo.waitFor([](const TmuxSession::Capture& screen) {
    return showsRow(screen, kVfoA + "14.197.000 mHz") && showsRow(screen, kVfoB + "14.193.000 mHz");
  })) << dump(demo.lastCapture());

  // The space bar: tracking on, and the knob turns by itself from then on.
  demo.sendKeys("Space");
  EXPECT_TRUE(demo.waitFor([](const TmuxSession::Capture& screen) {
    return showsRow(screen, "                               TRACK ON") &&
           !showsRow(screen, kVfoA + "14.197.000 mHz");
  })) << dump(demo.lastCapture());

  demo.sendKeys("M-x");
  ASSERT_TRUE(testing::waitUntil([&] { return !testing::readFile(status).empty(); }))
      << dump(demo.capture());
  EXPECT_EQ(testing::readFile(status), "0\n");
  struct stat st {};
  EXPECT_NE(stat(run.c_str(), &st), 0) << "the run directory is left behind";
  const Answer gone = knob({"+1000"});
  EXPECT_EQ(gone.status, 1) << gone.output;
  EXPECT_NE(gone.output.find("no demo radio is running"), std::string::npos) << gone.output;
}

TEST_F(DemoTest, KnobWithoutACommandShowsItsUsage) {
  const Answer usage = knob({});
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.output.find("tools/demo-knob +HZ | -HZ"), std::string::npos) << usage.output;
}

}  // namespace
}  // namespace dorvane
