// SPDX-License-Identifier: GPL-3.0-or-later
// dorvane as an operator sees it: the real program in a real terminal (tmux), talking to the
// simulated radio over a pseudo-terminal.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/gtest/tmux_session.h"
#include "support/process.h"
#include "support/radio_log.h"
#include "support/replies.h"
#include "support/test_files.h"

namespace dorvane {
namespace {

using namespace std::chrono_literals;
using testing::at;
using testing::Process;
using testing::readFile;
using testing::TmuxSession;

const std::string kTitle = "Wynbel's Kenwood Dorvane";
const std::string kHelpLine =
    "Alt-X> eXit    Space Bar> B Tracks A    O's show communication activity";
const std::string kErrorLine = "ERROR - Check COM port, IF-232, and Radio!";

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    char pattern[] = "/tmp/dorvane-e2e.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    tmux.reset();
    radio.reset();
    if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
  }

  void startRadio(std::vector<std::string> options = {}) {
    options.insert(options.begin(), DORVANE_RADIO_BIN);
    radio = std::make_unique<Process>(options);
    auto path = radio->readLine(10000);
    ASSERT_TRUE(path.has_value()) << "the radio printed no device";
    device = *path;
  }
  // dorvane in the terminal, with the terminal settings recorded before and after it. The
  // shell then waits quietly, so the screen stays as dorvane left it.
  void startDorvane(const std::string& port, const std::string& arguments = "") {
    const std::string command = "stty -g > " + dir + "/before; " DORVANE_BIN " " + arguments +
                                "; status=$?; stty -g > " + dir + "/after; echo $status > " + dir +
                                "/status; exec sleep 600";
    tmux = std::make_unique<TmuxSession>(command, std::vector<std::string>{"DORVANE_COM1=" + port});
  }
  // Sends a control command to the radio and returns its answer.
  std::string control(const std::string& command) {
    radio->writeLine(command);
    auto answer = radio->readLine(10000);
    EXPECT_TRUE(answer.has_value()) << command;
    return answer.value_or("");
  }
  std::string radioVfoB() {
    std::smatch match;
    const std::string state = control("state");
    std::regex_search(state, match, std::regex("vfob=(\\d+)"));
    return match.size() > 1 ? match[1].str() : state;
  }
  int receivedCommands() {
    std::smatch match;
    const std::string state = control("state");
    std::regex_search(state, match, std::regex("received=(\\d+)"));
    return match.size() > 1 ? std::stoi(match[1].str()) : -1;
  }
  bool ended() { return !readFile(dir + "/status").empty(); }
  bool endedWithStatusZero() {
    return testing::waitUntil([&] { return ended(); }) && readFile(dir + "/status") == "0\n";
  }

  std::string dir;
  std::unique_ptr<Process> radio;
  std::string device;
  std::unique_ptr<TmuxSession> tmux;
};

TEST_F(EndToEndTest, StatusScreenAfterTheFirstReplies) {
  startRadio({"--vfoa", "14195000", "--vfob", "14200000"});
  startDorvane(device);
  ASSERT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 14.200.000 mHz"))) << tmux->screenDump();
  ASSERT_TRUE(tmux->rowIs(12, at(14, " VFO-A on Display> 14.195.000 mHz"))) << tmux->screenDump();
  const auto rows = tmux->capture();
  const std::regex marks(" {33}[oO] [oO] [oO]");
  for (int row = 1; row <= 25; ++row) {
    const std::string& shown = rows[row - 1];
    switch (row) {
      case 3:
        EXPECT_TRUE(std::regex_match(shown, marks)) << shown;
        break;
      case 5:
        EXPECT_EQ(shown, at(23, kTitle));
        break;
      case 8:
        EXPECT_EQ(shown, at(32, "SPLIT OFF"));
        break;
      case 9:
        EXPECT_EQ(shown, at(32, "USB"));
        break;  // the radio's mode, receiving
      case 12:
        EXPECT_EQ(shown, at(14, " VFO-A on Display> 14.195.000 mHz"));
        break;
      case 14:
        EXPECT_EQ(shown, at(26, "VFO-A> 14.195.000 mHz"));
        break;
      case 16:
        EXPECT_EQ(shown, at(26, "VFO-B> 14.200.000 mHz"));
        break;
      case 23:
        EXPECT_EQ(shown, kHelpLine);
        break;
      default:
        EXPECT_EQ(shown, "") << "row " << row;
    }
  }
  EXPECT_FALSE(tmux->cursor().visible);
}

TEST_F(EndToEndTest, DisplayLineAndSplitFollowTheRadio) {
  startRadio({"--vfoa", "14195000", "--vfob", "14200000", "--memory", "7040000"});
  startDorvane(device);
  ASSERT_TRUE(tmux->rowIs(8, at(32, "SPLIT OFF"))) << tmux->screenDump();
  EXPECT_EQ(control("function 1"), "ok");
  EXPECT_TRUE(tmux->rowIs(12, at(14, " VFO-B on Display> 14.200.000 mHz"))) << tmux->screenDump();
  EXPECT_EQ(control("function 2"), "ok");
  EXPECT_TRUE(tmux->rowIs(12, at(14, "MEMORY on Display> 07.040.000 mHz"))) << tmux->screenDump();
  EXPECT_EQ(control("function 0"), "ok");
  EXPECT_EQ(control("split 1"), "ok");
  EXPECT_TRUE(tmux->rowIs(8, at(32, "SPLIT ON"))) << tmux->screenDump();
  EXPECT_TRUE(tmux->rowIs(12, at(14, " VFO-A on Display> 14.195.000 mHz"))) << tmux->screenDump();
  EXPECT_EQ(control("split 0"), "ok");
  EXPECT_TRUE(tmux->rowIs(8, at(32, "SPLIT OFF"))) << tmux->screenDump();
}

TEST_F(EndToEndTest, VfoBFollowsTheKnobWhileTrackingIsOn) {
  startRadio({"--vfoa", "14195000", "--vfob", "14200000"});
  startDorvane(device);
  ASSERT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 14.200.000 mHz"))) << tmux->screenDump();
  tmux->sendKeys("Space");
  ASSERT_TRUE(tmux->rowIs(10, at(32, "TRACK ON"))) << tmux->screenDump();

  EXPECT_EQ(control("knob +2500"), "ok");
  EXPECT_TRUE(tmux->rowIs(14, at(26, "VFO-A> 14.197.500 mHz"))) << tmux->screenDump();
  EXPECT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 14.202.500 mHz"))) << tmux->screenDump();
  EXPECT_EQ(radioVfoB(), "14202500");

  tmux->sendKeys("Space");
  ASSERT_TRUE(tmux->rowIs(10, at(32, "TRACK OFF"))) << tmux->screenDump();
  EXPECT_EQ(control("knob +1000"), "ok");
  EXPECT_TRUE(tmux->rowIs(14, at(26, "VFO-A> 14.198.500 mHz"))) << tmux->screenDump();
  // Several more rounds of queries go by and VFO B stays where it was.
  const int seen = receivedCommands();
  ASSERT_TRUE(testing::waitUntil([&] { return receivedCommands() > seen + 12; }));
  EXPECT_EQ(radioVfoB(), "14202500");
  EXPECT_EQ(tmux->capture()[15], at(26, "VFO-B> 14.202.500 mHz"));
}

// Under a pace VFO B still follows the knob while tracking; the radio is asked for IF and FB no
// more often than the pace allows, and for FA first and more often. Above the usual speed the
// default pace (20) is in force; at the usual speed one is given.
TEST_F(EndToEndTest, TrackingUnderAPaceFollowsTheKnobAndSparesTheRadio) {
  struct Row {
    std::string speed;
    std::string arguments;
    unsigned pace;
  };
  for (const Row& row : {Row{"38400", "-s 38400", 20}, Row{"4800", "--pace 5", 5}}) {
    SCOPED_TRACE(row.speed + " " + row.arguments);
    const std::string log = dir + "/radio-" + row.speed + ".log";
    startRadio({"--baud", row.speed, "--vfoa", "14195000", "--vfob", "14200000", "--log", log});
    startDorvane(device, row.arguments);
    ASSERT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 14.200.000 mHz"))) << tmux->screenDump();
    tmux->sendKeys("Space");
    ASSERT_TRUE(tmux->rowIs(10, at(32, "TRACK ON"))) << tmux->screenDump();
    EXPECT_EQ(control("knob +2500"), "ok");
    EXPECT_TRUE(tmux->rowIs(14, at(26, "VFO-A> 14.197.500 mHz"))) << tmux->screenDump();
    EXPECT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 14.202.500 mHz"))) << tmux->screenDump();
    EXPECT_EQ(radioVfoB(), "14202500");

    // Two seconds of tracking, as the radio's log shows them.
    std::this_thread::sleep_for(2500ms);
    const std::vector<testing::LogEntry> entries = testing::readLog(log);
    ASSERT_FALSE(entries.empty());
    const double until = entries.back().at;
    std::map<std::string, unsigned> asked;
    for (const testing::LogEntry& entry : entries) {
      if (entry.tag == "rx" && entry.at > until - 2.0) ++asked[entry.text];
    }
    EXPECT_LE(asked["IF;"], 2 * row.pace + 1);
    EXPECT_LE(asked["FB;"], 2 * row.pace + 1);
    EXPECT_LE(asked["FA;"], 10 * row.pace + 1);
    EXPECT_GT(asked["FA;"], asked["IF;"]);
    EXPECT_GT(asked["IF;"], 0u);
    tmux->sendKeys("M-x");
    EXPECT_TRUE(endedWithStatusZero()) << tmux->screenDump();
    tmux.reset();
    radio.reset();
    std::remove((dir + "/status").c_str());
  }
}

TEST_F(EndToEndTest, AltXLeavesAClearedScreenAndTheTerminalAsItWas) {
  startRadio();
  startDorvane(device);
  ASSERT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 14.200.000 mHz"))) << tmux->screenDump();
  tmux->sendKeys("M-x");
  ASSERT_TRUE(endedWithStatusZero()) << tmux->screenDump();
  const auto rows = tmux->capture();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(rows[row - 1], "") << "row " << row;
  const auto cursor = tmux->cursor();
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(cursor.row, 1);
  EXPECT_EQ(cursor.column, 1);
  ASSERT_FALSE(readFile(dir + "/before").empty());
  EXPECT_EQ(readFile(dir + "/after"), readFile(dir + "/before"));
}

TEST_F(EndToEndTest, AltXEndsAtOnceWhileTheRadioIsSilent) {
  startRadio();
  EXPECT_EQ(control("silent"), "ok");
  startDorvane(device);
  ASSERT_TRUE(tmux->rowIs(23, kHelpLine)) << tmux->screenDump();
  EXPECT_TRUE(tmux->rowIs(5, at(23, kTitle))) << tmux->screenDump();
  EXPECT_TRUE(tmux->rowIs(3, at(34, "o o o"))) << tmux->screenDump();
  tmux->sendKeys("M-x");
  EXPECT_TRUE(endedWithStatusZero()) << tmux->screenDump();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(tmux->capture()[row - 1], "") << "row " << row;
  EXPECT_EQ(readFile(dir + "/after"), readFile(dir + "/before"));
}

// A port that echoes once its own settings are back (a fresh pty, a serial device nobody set up)
// and a radio that answers late: what is still on its way when Alt-X ends the run goes nowhere,
// and the radio never hears one of its replies back as a command.
TEST_F(EndToEndTest, RepliesStillOnTheirWayAtTheEndAreNotEchoedBackToTheRadio) {
  const std::string log = dir + "/log";
  startRadio({"--echo", "--delay", "50", "--log", log});
  startDorvane(device);
  ASSERT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 14.200.000 mHz"))) << tmux->screenDump();
  tmux->sendKeys("M-x");
  ASSERT_TRUE(endedWithStatusZero()) << tmux->screenDump();
  // Its replies heard back, or the radio done: its log stays the same for a while.
  const std::regex reply(R"(\S+ rx (IF.{35}|F[AB][0-9]{11});)");
  std::string echoed;
  std::string last;
  ASSERT_TRUE(testing::waitUntil([&] {
    const std::string now = readFile(log);
    std::istringstream lines(now);
    for (std::string line; std::getline(lines, line) && echoed.empty();) {
      if (std::regex_match(line, reply)) echoed = line;
    }
    const bool settled = !now.empty() && now == last;
    last = now;
    std::this_thread::sleep_for(300ms);
    return settled || !echoed.empty();
  }));
  EXPECT_EQ(echoed, "") << "the radio heard its own reply back";
}

TEST_F(EndToEndTest, AMissingPortShowsTheErrorLineAndEndsWithStatusOne) {
  startDorvane(dir + "/no-such-port");
  ASSERT_TRUE(testing::waitUntil([&] { return ended(); })) << tmux->screenDump();
  EXPECT_EQ(readFile(dir + "/status"), "1\n");
  const auto rows = tmux->capture();
  EXPECT_EQ(rows[0], kErrorLine);
  // Below it, from stderr once the terminal is given back, the reason: wider than the terminal.
  ASSERT_EQ(rows[1].size(), 80u) << tmux->screenDump();
  EXPECT_EQ(rows[1] + rows[2], "dorvane: " + dir +
                                   "/no-such-port: No such file or directory (dorvane --probe "
                                   "lists the serial ports)");
  for (int row = 4; row <= 25; ++row) EXPECT_EQ(rows[row - 1], "") << "row " << row;
  EXPECT_EQ(tmux->cursor().row, 4);
  EXPECT_EQ(tmux->cursor().column, 1);
  EXPECT_EQ(readFile(dir + "/after"), readFile(dir + "/before"));
}

// The radio off and on again (or silent, then talking): dorvane asks again each second and the
// screen comes back by itself, then follows the radio as before.
TEST_F(EndToEndTest, ARadioSwitchedOffAndOnComesBackOnTheScreenByItself) {
  for (const auto& [off, on] : {std::pair{"power off", "power on"}, std::pair{"silent", "talk"}}) {
    SCOPED_TRACE(off);
    startRadio({"--vfoa", "14195000", "--vfob", "14200000"});
    startDorvane(device);
    ASSERT_TRUE(tmux->rowIs(14, at(26, "VFO-A> 14.195.000 mHz"))) << tmux->screenDump();
    ASSERT_EQ(control(off), "ok");
    const int before = receivedCommands();
    std::this_thread::sleep_for(2500ms);
    if (std::string(off) == "silent") {
      // While it does not answer the queries keep coming, about three a second, not in a rush.
      const int asked = receivedCommands() - before;
      EXPECT_GE(asked, 3);
      EXPECT_LE(asked, 15);
    }
    ASSERT_EQ(control("vfoa 7040000"), "ok");
    ASSERT_EQ(control("vfob 7045000"), "ok");
    ASSERT_EQ(control(on), "ok");
    EXPECT_TRUE(tmux->rowIs(14, at(26, "VFO-A> 07.040.000 mHz"))) << tmux->screenDump();
    EXPECT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 07.045.000 mHz"))) << tmux->screenDump();
    EXPECT_TRUE(tmux->rowIs(12, at(14, " VFO-A on Display> 07.040.000 mHz"))) << tmux->screenDump();
    ASSERT_EQ(control("knob +500"), "ok");
    EXPECT_TRUE(tmux->rowIs(14, at(26, "VFO-A> 07.040.500 mHz"))) << tmux->screenDump();
    tmux->sendKeys("M-x");
    EXPECT_TRUE(endedWithStatusZero()) << tmux->screenDump();
    tmux.reset();
    radio.reset();
    std::remove((dir + "/status").c_str());
  }
}

// Noise ahead of a reply, and a refusal ("?;"), lose nothing for good: both queries keep going.
TEST_F(EndToEndTest, NoiseAheadOfARepliesAndRefusalsDoNotFreezeAQuery) {
  startRadio({"--vfoa", "14195000", "--vfob", "14200000"});
  startDorvane(device);
  ASSERT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 14.200.000 mHz"))) << tmux->screenDump();
  ASSERT_EQ(control("noise FB \\0"), "ok");
  ASSERT_EQ(control("noise FA \\r\\n"), "ok");
  ASSERT_EQ(control("refuse IF 1"), "ok");
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(control("vfob 14210000"), "ok");
  ASSERT_EQ(control("vfoa 14190000"), "ok");
  ASSERT_EQ(control("function 1"), "ok");
  EXPECT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 14.210.000 mHz"))) << tmux->screenDump();
  EXPECT_TRUE(tmux->rowIs(14, at(26, "VFO-A> 14.190.000 mHz"))) << tmux->screenDump();
  EXPECT_TRUE(tmux->rowIs(12, at(14, " VFO-B on Display> 14.210.000 mHz"))) << tmux->screenDump();
  tmux->sendKeys("M-x");
  EXPECT_TRUE(endedWithStatusZero()) << tmux->screenDump();
}

// The space bar before any FB reply leaves tracking off: VFO B is never sent towards 0 Hz.
TEST_F(EndToEndTest, TheSpaceBarBeforeAnyFbReplyLeavesTrackingOff) {
  startRadio({"--vfoa", "14195000", "--vfob", "14200000"});
  ASSERT_EQ(control("refuse FB"), "ok");  // every FB query refused
  startDorvane(device);
  ASSERT_TRUE(tmux->rowIs(14, at(26, "VFO-A> 14.195.000 mHz"))) << tmux->screenDump();
  tmux->sendKeys("Space");
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(control("knob +1000"), "ok");
  EXPECT_TRUE(tmux->rowIs(14, at(26, "VFO-A> 14.196.000 mHz"))) << tmux->screenDump();
  EXPECT_EQ(tmux->capture()[9], "") << "tracking went on without VFO B";
  EXPECT_EQ(radioVfoB(), "14200000");
  ASSERT_EQ(control("refuse off"), "ok");
  EXPECT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 14.200.000 mHz"))) << tmux->screenDump();
  tmux->sendKeys("Space");
  EXPECT_TRUE(tmux->rowIs(10, at(32, "TRACK ON"))) << tmux->screenDump();
  tmux->sendKeys("M-x");
  EXPECT_TRUE(endedWithStatusZero()) << tmux->screenDump();
}

// VFO B on 2 m tracking VFO A in HF stays on 2 m: the whole frequency field counts.
TEST_F(EndToEndTest, VfoBAboveHundredMHzStaysInItsBand) {
  startRadio({"--vfoa", "14074000", "--vfob", "140735000"});
  startDorvane(device);
  ASSERT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 40.735.000 mHz"))) << tmux->screenDump();
  ASSERT_TRUE(tmux->rowIs(14, at(26, "VFO-A> 14.074.000 mHz"))) << tmux->screenDump();
  tmux->sendKeys("Space");
  ASSERT_TRUE(tmux->rowIs(10, at(32, "TRACK ON"))) << tmux->screenDump();
  ASSERT_EQ(control("knob +1000"), "ok");
  EXPECT_TRUE(testing::waitUntil([&] { return radioVfoB() == "140736000"; })) << radioVfoB();
  EXPECT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 40.736.000 mHz"))) << tmux->screenDump();
  tmux->sendKeys("M-x");
  EXPECT_TRUE(endedWithStatusZero()) << tmux->screenDump();
}

// The offset typed: a digit puts VFO B that many kHz above VFO A and switches tracking on, "-"
// and a digit below, "0" on VFO A, ">" and "<" nudge it by 100 Hz; the offset stands below the
// tracking state while tracking is on and goes with it.
TEST_F(EndToEndTest, TheOffsetTypedIsShownAndVfoBFollowsIt) {
  startRadio({"--vfoa", "14195000", "--vfob", "14200000"});
  startDorvane(device);
  ASSERT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 14.200.000 mHz"))) << tmux->screenDump();
  EXPECT_EQ(tmux->capture()[10], "") << "no offset before tracking";
  const struct {
    std::vector<std::string> keys;
    std::string shown;  // row 11
    std::string vfoB;   // where the radio's VFO B goes
  } steps[] = {
      {{"3"}, "B = A + 3.000 kHz", "14198000"},
      {{">"}, "B = A + 3.100 kHz", "14198100"},
      {{"<", "<"}, "B = A + 2.900 kHz", "14197900"},
      {{"-", "2"}, "B = A - 2.000 kHz", "14193000"},
      {{"0"}, "B = A", "14195000"},
      {{"9"}, "B = A + 9.000 kHz", "14204000"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.shown);
    for (const std::string& key : step.keys) tmux->sendLiteral(key);
    EXPECT_TRUE(tmux->rowIs(11, at(32, step.shown))) << tmux->screenDump();
    EXPECT_TRUE(tmux->rowIs(10, at(32, "TRACK ON"))) << tmux->screenDump();
    EXPECT_TRUE(testing::waitUntil([&] { return radioVfoB() == step.vfoB; })) << radioVfoB();
    EXPECT_TRUE(
        tmux->rowIs(16, at(26, "VFO-B> " + step.vfoB.substr(0, 2) + "." + step.vfoB.substr(2, 3) +
                                   "." + step.vfoB.substr(5, 3) + " mHz")))
        << tmux->screenDump();
  }
  // VFO A moves, VFO B keeps the offset typed.
  EXPECT_EQ(control("knob +1000"), "ok");
  EXPECT_TRUE(testing::waitUntil([&] { return radioVfoB() == "14205000"; })) << radioVfoB();
  tmux->sendKeys("Space");
  EXPECT_TRUE(tmux->rowIs(10, at(32, "TRACK OFF"))) << tmux->screenDump();
  EXPECT_TRUE(tmux->rowIs(11, "")) << tmux->screenDump();
  // The nudge keys do nothing while tracking is off.
  tmux->sendLiteral(">");
  EXPECT_EQ(control("knob +1000"), "ok");
  EXPECT_TRUE(tmux->rowIs(14, at(26, "VFO-A> 14.197.000 mHz"))) << tmux->screenDump();
  EXPECT_TRUE(tmux->rowIs(11, "")) << tmux->screenDump();
  EXPECT_EQ(radioVfoB(), "14205000");
  // The space bar shows the offset it captures.
  tmux->sendKeys("Space");
  EXPECT_TRUE(tmux->rowIs(11, at(32, "B = A + 8.000 kHz"))) << tmux->screenDump();
  tmux->sendKeys("M-x");
  EXPECT_TRUE(endedWithStatusZero()) << tmux->screenDump();
}

// Mode and transmit mark below the split state, from each IF reply, drawn as they change.
TEST_F(EndToEndTest, ModeAndTransmitFollowTheRadio) {
  startRadio({"--vfoa", "14195000", "--vfob", "14200000"});
  startDorvane(device);
  ASSERT_TRUE(tmux->rowIs(9, at(32, "USB"))) << tmux->screenDump();
  // What the radio reports, played for it: transmitting in CW, then receiving in FSK-R.
  ASSERT_EQ(control("silent"), "ok");
  std::this_thread::sleep_for(300ms);
  std::string info = testing::infoReply(14'195'000);
  info[28] = '1';  // transmitting
  info[29] = '3';  // CW
  ASSERT_EQ(control("raw " + info), "ok");
  EXPECT_TRUE(tmux->rowIs(9, at(32, "CW    TX"))) << tmux->screenDump();
  info[28] = '0';
  info[29] = '9';  // FSK-R
  ASSERT_EQ(control("raw " + info), "ok");
  EXPECT_TRUE(tmux->rowIs(9, at(32, "FSK-R"))) << tmux->screenDump();
  ASSERT_EQ(control("talk"), "ok");
  EXPECT_TRUE(tmux->rowIs(9, at(32, "USB"))) << tmux->screenDump();
  EXPECT_EQ(tmux->capture()[7], at(32, "SPLIT OFF"));
  tmux->sendKeys("M-x");
  EXPECT_TRUE(endedWithStatusZero()) << tmux->screenDump();
}

// A silent radio: after 3 s the reason line says so and counts on; the next reply clears it.
TEST_F(EndToEndTest, ASilentRadioGetsAReasonLineThatTheNextReplyClears) {
  startRadio({"--vfoa", "14195000", "--vfob", "14200000"});
  startDorvane(device);
  ASSERT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 14.200.000 mHz"))) << tmux->screenDump();
  ASSERT_EQ(control("silent"), "ok");
  const std::string hint = "is the radio on, at 4800 bit/s? dorvane --probe " + device;
  EXPECT_TRUE(tmux->rowIs(18, "no reply for 3 s from " + device + " at 4800 bit/s"))
      << tmux->screenDump();
  EXPECT_TRUE(tmux->rowIs(19, hint.substr(0, 79))) << tmux->screenDump();
  EXPECT_TRUE(tmux->rowIs(18, "no reply for 4 s from " + device + " at 4800 bit/s"))
      << tmux->screenDump();
  ASSERT_EQ(control("talk"), "ok");
  EXPECT_TRUE(tmux->rowIs(18, "")) << tmux->screenDump();
  EXPECT_TRUE(tmux->rowIs(19, "")) << tmux->screenDump();
  const auto rows = tmux->capture();
  EXPECT_EQ(rows[13], at(26, "VFO-A> 14.195.000 mHz"));
  EXPECT_EQ(rows[22], kHelpLine);
  tmux->sendKeys("M-x");
  EXPECT_TRUE(endedWithStatusZero()) << tmux->screenDump();
}

// Replies refused or garbled more than a few times in a row get a reason line; good replies
// clear it.
TEST_F(EndToEndTest, RefusedAndGarbledRepliesGetAReasonLine) {
  startRadio({"--vfoa", "14195000", "--vfob", "14200000"});
  startDorvane(device);
  ASSERT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 14.200.000 mHz"))) << tmux->screenDump();
  const std::regex refused("\\d+ replies in a row refused \\(\\?;\\) on " + device +
                           " at 4800 bit/s");
  const std::regex garbled("\\d+ malformed replies in a row from " + device + " at 4800 bit/s");
  const auto row18 = [&](const std::regex& shown) {
    return tmux->waitFor(
        [&](const TmuxSession::Capture& rows) { return std::regex_match(rows[17], shown); });
  };
  ASSERT_EQ(control("refuse any"), "ok");
  EXPECT_TRUE(row18(refused)) << tmux->screenDump();
  EXPECT_TRUE(tmux->rowIs(19, ("does the radio take IF, FA and FB? dorvane --probe " + device)))
      << tmux->screenDump();
  ASSERT_EQ(control("refuse off"), "ok");
  EXPECT_TRUE(tmux->rowIs(18, "")) << tmux->screenDump();
  // Each garble spoils the next reply: twenty in a row, then good replies again. The reason
  // and its hint stand only while the garbled replies last, so both are looked for in one view.
  ASSERT_EQ(control("silent"), "ok");
  for (int reply = 0; reply < 20; ++reply) ASSERT_EQ(control("garble any 3 x"), "ok");
  ASSERT_EQ(control("talk"), "ok");
  const std::string hint =
      "is the radio set to 4800 bit/s, the cable sound? dorvane --probe " + device;
  EXPECT_TRUE(tmux->waitFor([&](const TmuxSession::Capture& rows) {
    return std::regex_match(rows[17], garbled) && rows[18] == hint;
  })) << tmux->screenDump();
  EXPECT_TRUE(tmux->waitFor([](const TmuxSession::Capture& rows) {
    return rows[17].empty() && rows[18].empty();
  })) << tmux->screenDump();
  tmux->sendKeys("M-x");
  EXPECT_TRUE(endedWithStatusZero()) << tmux->screenDump();
}

// Alt-X as each terminal sends it: ESC x, the 8-bit byte, its UTF-8 form, and Esc then x typed
// apart within a second. A lone Esc, and an x long after it, are ignored.
TEST_F(EndToEndTest, AltXFromEveryTerminal) {
  const std::vector<std::pair<std::string, std::function<void(TmuxSession&)>>> forms = {
      {"Esc x", [](TmuxSession& session) { session.sendKeys("M-x"); }},
      {"8-bit",
       [](TmuxSession& session) {
         session.tmux({"send-keys", "-t", "main", "-H", "f8"});
       }},
      {"UTF-8", [](TmuxSession& session) { session.sendLiteral("\xc3\xb8"); }},
      {"Esc, then x",
       [](TmuxSession& session) {
         session.sendKeys("Escape");
         std::this_thread::sleep_for(400ms);
         session.sendLiteral("x");
       }},
  };
  for (const auto& [name, altX] : forms) {
    SCOPED_TRACE(name);
    startRadio({"--vfoa", "14195000", "--vfob", "14200000"});
    startDorvane(device);
    ASSERT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 14.200.000 mHz"))) << tmux->screenDump();
    altX(*tmux);
    EXPECT_TRUE(endedWithStatusZero()) << tmux->screenDump();
    EXPECT_EQ(tmux->capture()[15], "") << "Alt-X cleared the screen";
    EXPECT_EQ(readFile(dir + "/after"), readFile(dir + "/before"));
    tmux.reset();
    radio.reset();
    std::remove((dir + "/status").c_str());
  }
  startRadio({"--vfoa", "14195000", "--vfob", "14200000"});
  startDorvane(device);
  ASSERT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 14.200.000 mHz"))) << tmux->screenDump();
  tmux->sendKeys("Escape");
  std::this_thread::sleep_for(1300ms);
  tmux->sendLiteral("x");
  tmux->sendKeys("Space");  // taken after the x: the run still goes
  EXPECT_TRUE(tmux->rowIs(10, at(32, "TRACK ON"))) << tmux->screenDump();
  EXPECT_FALSE(ended());
  tmux->sendKeys("M-x");
  EXPECT_TRUE(endedWithStatusZero()) << tmux->screenDump();
}

}  // namespace
}  // namespace dorvane
