// SPDX-License-Identifier: GPL-3.0-or-later
// dorvane --no-screen end to end, with standard input from /dev/null as a service has it: rigctl
// reads and sets through it, its stderr tells each change once in plain lines, SIGTERM ends it
// as Alt-X does (the transmitter a client keeps keyed unkeyed first); and --track with and
// without an offset, without a screen and with one (in tmux).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/gtest/tmux_session.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/test_files.h"

namespace dorvane {
namespace {

using testing::at;
using testing::Process;
using testing::readFile;
using testing::TempDir;
using testing::TmuxSession;
using testing::waitUntil;

// The settings of a terminal device that a program could change, read through an open of its
// own; a read timeout of its own (VMIN 3, VTIME 7) marks them first, as dorvane would not set it.
std::string settingsOf(const std::string& device, bool mark = false) {
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  termios t{};
  const bool read = fd >= 0 && tcgetattr(fd, &t) == 0;
  if (read && mark) {
    t.c_cc[VMIN] = 3;
    t.c_cc[VTIME] = 7;
    tcsetattr(fd, TCSANOW, &t);
  }
  if (fd >= 0) close(fd);
  if (!read) return "unreadable";
  std::ostringstream text;
  text << std::hex << t.c_iflag << " " << t.c_oflag << " " << t.c_cflag << " " << t.c_lflag << " "
       << cfgetispeed(&t) << " " << +t.c_cc[VMIN] << " " << +t.c_cc[VTIME];
  return text.str();
}

// How often `part` stands in `text`.
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++found;
  }
  return found;
}

class NoScreenEndToEndTest : public ::testing::Test {
 protected:
  // dorvane-radio with VFO B 5 kHz below VFO A, logging what it takes in.
  void startRadio(const std::vector<std::string>& more = {}) {
    std::vector<std::string> command = {DORVANE_RADIO_BIN, "--vfoa", "14195000", "--vfob",
                                        "14190000",        "--log",  file("radio.log")};
    command.insert(command.end(), more.begin(), more.end());
    radio = std::make_unique<Process>(command);
    device = radio->readLine(10000).value_or("");
    ASSERT_FALSE(device.empty()) << "the radio printed no device";
  }
  // dorvane --no-screen with `options` on the radio, stdin from /dev/null, stderr to a file.
  void startDorvane(const std::string& options) {
    std::remove(file("stderr").c_str());  // the run before's
    const std::string command = "exec " DORVANE_BIN " --no-config --no-screen " + options + " " +
                                device + " < /dev/null 2> " + file("stderr");
    dorvane = std::make_unique<Process>(std::vector<std::string>{"/bin/sh", "-c", command});
  }
  std::string file(const std::string& name) const { return dir.path() + "/" + name; }
  std::string errors() const { return readFile(file("stderr")); }
  bool told(const std::string& line) {
    return waitUntil([&] { return errors().find("dorvane: " + line + "\n") != std::string::npos; });
  }
  std::string state() {
    radio->writeLine("state");
    return radio->readLine(10000).value_or("");
  }
  bool stateReaches(const std::string& text) {
    return waitUntil([&] { return state().find(text) != std::string::npos; });
  }
  // Ends dorvane with the signal; its exit status, -1 if it did not end.
  int endWith(int signal) {
    dorvane->signal(signal);
    const auto status = dorvane->waitExit(10000);
    if (!status || status->signaled) return -1;
    return status->code;
  }

  TempDir dir;
  std::unique_ptr<Process> radio;
  std::string device;
  std::unique_ptr<Process> dorvane;
};

TEST_F(NoScreenEndToEndTest, RigctlReadsAndSetsAndSigtermEndsTheRunAsAltXDoes) {
  const std::string rigctl = testing::findProgram("rigctl");
  if (rigctl.empty()) GTEST_SKIP() << "Hamlib's rigctl is not installed (libhamlib-utils)";
  startRadio();
  const std::uint16_t port = testing::freeLoopbackPort();
  startDorvane("--rigctld " + std::to_string(port));
  const std::string where = device + " at 4800 bit/s";
  ASSERT_TRUE(told("the radio answers on " + where)) << errors();
  EXPECT_TRUE(told("the radio is a TS-850S")) << errors();  // its answer to the service's ID;
  Process client(
      {rigctl, "-m", "2", "-r", "127.0.0.1:" + std::to_string(port), "f", "F", "7074000", "f"});
  EXPECT_EQ(client.readLine(20000), "14195000");
  EXPECT_EQ(client.readLine(20000), "7074000");
  EXPECT_TRUE(stateReaches("vfoa=7074000"));
  EXPECT_TRUE(told("rigctl client 1 left")) << errors();
  EXPECT_TRUE(std::regex_search(errors(), std::regex("\ndorvane: rigctl client 1 connected from "
                                                     "127\\.0\\.0\\.1:[0-9]+\ndorvane: ")))
      << errors();
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    if (signal != SIGTERM) {
      startDorvane("--rigctld " + std::to_string(port));
      ASSERT_TRUE(told("the radio answers on " + where)) << errors();
    }
    EXPECT_EQ(endWith(signal), 0);
    const std::string lines = errors();
    EXPECT_NE(
        lines.find(std::string("dorvane: SIG") + sigabbrev_np(signal) + ": the run has ended\n"),
        std::string::npos)
        << lines;
    EXPECT_EQ(lines.find('\x1b'), std::string::npos) << "an escape sequence on stderr";
  }
}

TEST_F(NoScreenEndToEndTest, TheRadioSwitchedOffAndOnIsToldOnceEach) {
  startRadio();
  const std::uint16_t port = testing::freeLoopbackPort();
  startDorvane("--rigctld " + std::to_string(port));
  const std::string where = device + " at 4800 bit/s";
  ASSERT_TRUE(told("the radio answers on " + where)) << errors();
  radio->writeLine("power off");
  ASSERT_EQ(radio->readLine(10000), "ok");
  ASSERT_TRUE(told("no reply for 3 s from " + where + ": is the radio on, at 4800 bit/s? " +
                   "dorvane --probe " + device))
      << errors();
  radio->writeLine("power on");
  ASSERT_EQ(radio->readLine(10000), "ok");
  ASSERT_TRUE(told("the radio answers again on " + where)) << errors();
  // A second of replies after that adds no line.
  const std::string after = errors();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(errors(), after);
  EXPECT_EQ(endWith(SIGTERM), 0);
  const std::string lines = errors();
  EXPECT_EQ(lines, "dorvane: serving Hamlib NET rigctl on 127.0.0.1:" + std::to_string(port) +
                       "\n"
                       "dorvane: " +
                       where +
                       ": waiting for the radio\n"
                       // The answer to the service's "ID;", which goes out first.
                       "dorvane: the radio is a TS-850S\n"
                       "dorvane: the radio answers on " +
                       where +
                       "\n"
                       "dorvane: no reply for 3 s from " +
                       where + ": is the radio on, at 4800 bit/s? dorvane --probe " + device +
                       "\n"
                       "dorvane: the radio answers again on " +
                       where +
                       "\n"
                       "dorvane: SIGTERM: the run has ended\n");
}

// The serial device's settings go back as they were found, as after Alt-X.
TEST_F(NoScreenEndToEndTest, SigtermWhileAClientKeepsTheRadioKeyedSendsRx) {
  startRadio();
  settingsOf(device, true);
  const std::string found = settingsOf(device);
  const std::uint16_t port = testing::freeLoopbackPort();
  startDorvane("--rigctld " + std::to_string(port));
  ASSERT_TRUE(told("the radio answers on " + device + " at 4800 bit/s")) << errors();
  ASSERT_NE(settingsOf(device), found) << "dorvane did not set the device up";
  testing::LoopbackClient client(port);
  ASSERT_TRUE(client.send("T 1\n"));
  EXPECT_EQ(client.lines(1), "RPRT 0\n");
  ASSERT_TRUE(stateReaches("tx=1"));
  EXPECT_TRUE(told("transmitting: keyed by rigctl client 1")) << errors();
  EXPECT_EQ(endWith(SIGTERM), 0);
  EXPECT_TRUE(stateReaches("tx=0")) << "the transmitter was left keyed";
  const std::string heard = readFile(file("radio.log"));
  const std::size_t keyed = heard.find(" rx TX;\n");
  ASSERT_NE(keyed, std::string::npos) << heard;
  EXPECT_NE(heard.find(" rx RX;\n", keyed), std::string::npos) << heard;
  EXPECT_TRUE(told("receiving: unkeyed by dorvane")) << errors();
  EXPECT_EQ(settingsOf(device), found) << "the device was left as dorvane set it";
}

// --track=+5000 puts VFO B 5 kHz above VFO A at once; --track takes the 5 kHz below that stands
// between them and keeps it as VFO A moves; either tells the offset once.
TEST_F(NoScreenEndToEndTest, TrackFromTheStartWithAndWithoutAnOffset) {
  struct Case {
    const char* option;
    const char* toldLine;
    const char* vfoB;  // after VFO A moves 1 kHz up
  };
  for (const Case& c : {Case{"--track=+5000", "tracking on: B = A + 5.000 kHz", "vfob=14201000"},
                        Case{"--track", "tracking on: B = A - 5.000 kHz", "vfob=14191000"},
                        Case{"--track=-2k", "tracking on: B = A - 2.000 kHz", "vfob=14194000"}}) {
    SCOPED_TRACE(c.option);
    startRadio();
    startDorvane(c.option);
    ASSERT_TRUE(told(c.toldLine)) << errors();
    ASSERT_TRUE(told("the radio answers on " + device + " at 4800 bit/s")) << errors();
    radio->writeLine("knob +1000");
    ASSERT_EQ(radio->readLine(10000), "ok");
    EXPECT_TRUE(stateReaches(c.vfoB)) << state();
    EXPECT_EQ(endWith(SIGTERM), 0);
    EXPECT_EQ(count(errors(), "tracking on"), 1u) << errors();
  }
}

// Served beyond this machine, the service says at the start that anyone can key the transmitter.
TEST_F(NoScreenEndToEndTest, AServiceOpenToTheNetworkWarnsAtTheStart) {
  startRadio();
  const std::string port = std::to_string(testing::freeLoopbackPort());
  startDorvane("--rigctld '*:" + port + "'");
  ASSERT_TRUE(told("the rigctl service at 0.0.0.0:" + port +
                   " is open to the network: anyone who can reach it can key the transmitter"))
      << errors();
  EXPECT_EQ(endWith(SIGTERM), 0);
}

TEST_F(NoScreenEndToEndTest, NoScreenNeedsRigctldOrTrack) {
  Process run({"/bin/sh", "-c", "exec " DORVANE_BIN " --no-config --no-screen /dev/null 2>&1"});
  EXPECT_EQ(run.readLine(10000),
            "dorvane: --no-screen needs --rigctld or --track: without a screen, a client or "
            "tracking nothing would use the radio; see 'dorvane --help'");
  const auto status = run.waitExit(10000);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 2);
}

// With a screen: --track=+5000 shows TRACK ON at once and moves VFO B; --track comes on with the
// first replies; the space bar still switches tracking off.
TEST_F(NoScreenEndToEndTest, TrackFromTheStartWithAScreen) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* option;
    const char* offset;
    const char* vfoB;
  };
  for (const Case& c : {Case{"--track=+5000", "B = A + 5.000 kHz", "VFO-B> 14.200.000 mHz"},
                        Case{"--track", "B = A - 5.000 kHz", "VFO-B> 14.190.000 mHz"}}) {
    SCOPED_TRACE(c.option);
    startRadio();
    TmuxSession tmux(std::string(DORVANE_BIN) + " --no-config " + c.option + " " + device +
                     "; exec sleep 600");
    EXPECT_TRUE(tmux.rowIs(10, at(32, "TRACK ON"))) << tmux.screenDump();
    EXPECT_TRUE(tmux.rowIs(11, at(32, c.offset))) << tmux.screenDump();
    EXPECT_TRUE(tmux.rowIs(16, at(26, c.vfoB))) << tmux.screenDump();
    tmux.sendKeys({"Space"});
    EXPECT_TRUE(tmux.rowIs(10, at(32, "TRACK OFF"))) << tmux.screenDump();
    radio->writeLine("knob +1000");
    ASSERT_EQ(radio->readLine(10000), "ok");
    EXPECT_TRUE(tmux.rowIs(14, at(26, "VFO-A> 14.196.000 mHz"))) << tmux.screenDump();
    EXPECT_TRUE(tmux.rowIs(16, at(26, c.vfoB))) << "VFO B moved with tracking off";
  }
}

// Following the radio's own reports without a screen, the stop signals put the radio's
// auto-information setting back as Alt-X does.
TEST_F(NoScreenEndToEndTest, AStopSignalPutsTheRadiosReportingBack) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    startRadio({"--ai", "new", "--id", "019"});
    startDorvane("--push --track");
    ASSERT_TRUE(stateReaches("ai=2")) << state();
    EXPECT_EQ(endWith(signal), 0);
    EXPECT_TRUE(stateReaches("ai=0")) << state();
    radio.reset();
  }
}

}  // namespace
}  // namespace dorvane
