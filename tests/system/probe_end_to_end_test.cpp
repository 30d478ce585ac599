// SPDX-License-Identifier: GPL-3.0-or-later
// dorvane --probe: finds dorvane-radio at its speed, names it, gives the command that works,
// leaves the device as it was, and gives up in bounded time on a device that never answers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/gtest/tmux_session.h"
#include "support/process.h"
#include "support/pty_pair.h"
#include "support/test_files.h"
#include "system/run_to_end.h"

namespace dorvane {
namespace {

using namespace std::chrono_literals;
using testing::Finished;
using testing::Process;
using testing::PtyPair;
using testing::runToEnd;
using testing::TempDir;
using testing::TmuxSession;

// Splits at each newline and drops it, so a final newline adds no empty entry and empty text gives
// an empty vector. A blank line in the middle stays as an empty string, so the tests' vector
// comparisons notice it.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// The settings of a terminal device that a program could change, read through its own open.
std::string settingsOf(const std::string& device) {
  // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the device from
  // becoming the test's controlling terminal.
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  termios t{};
  const bool read = fd >= 0 && tcgetattr(fd, &t) == 0;
  if (fd >= 0) close(fd);
  if (!read) return "unreadable";
  std::ostringstream text;
  // The unary plus turns the control characters into ints; without it VMIN 3 would go out as a raw
  // byte and not as the digit 3. Of c_cc only these two entries are compared.
  text << std::hex << t.c_iflag << " " << t.c_oflag << " " << t.c_cflag << " " << t.c_lflag << " "
       << cfgetispeed(&t) << " " << cfgetospeed(&t) << " " << +t.c_cc[VMIN] << " "
       << +t.c_cc[VTIME];
  return text.str();
}

// Gives the device a setting of its own that the probe has no reason to make (a read timeout),
// so that a probe that leaves its own settings behind shows.
void markSettings(const std::string& device) {
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  termios t{};
  ASSERT_TRUE(fd >= 0 && tcgetattr(fd, &t) == 0) << device;
  t.c_cc[VMIN] = 3;
  t.c_cc[VTIME] = 7;
  // The settings belong to the terminal and not to this descriptor, so the probe and settingsOf
  // still meet them through their own opens after the close below.
  EXPECT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
  close(fd);
}

// One radio to simulate and what the probe must print about it; silentSpeeds is in the order
// tried, since the output is compared line by line.
struct Found {
  std::string baud;
  std::string id;
  std::vector<std::string> silentSpeeds;  // tried before, without an answer
  std::string radio;
};

TEST(ProbeEndToEndTest, FindsTheRadioAtItsSpeedAndSaysTheCommandThatWorks) {
  // 4800 is the first speed tried, so no silent line comes before its answer; 38400 is the fourth,
  // so three do.
  const std::vector<Found> cases = {
      {"4800", "009", {}, "TS-850S"},
      {"38400", "019", {"4800", "9600", "19200"}, "TS-2000"},
  };
  for (const Found& c : cases) {
    Process radio({DORVANE_RADIO_BIN, "--baud", c.baud, "--strict-speed", "--id", c.id});
    const std::string device = radio.readLine(10000).value_or("");
    ASSERT_FALSE(device.empty()) << "the radio printed no device";
    markSettings(device);
    // Taken after markSettings, so the text ends in the marked "3 7" and a probe that resets those
    // two values is caught as well.
    const std::string before = settingsOf(device);

    const Finished probe = runToEnd({DORVANE_BIN, "--probe", device});
    EXPECT_EQ(probe.status, 0) << probe.out;
    EXPECT_EQ(probe.err, "");
    // The whole output is compared, so an extra, missing or reordered line fails. The 38400 case
    // expects nine lines: the opening, three silent speeds, the answer, the command, and three for
    // the settings file. The 4800 case expects six.
    std::vector<std::string> expected = {device + ": opens, modem lines: none"};
    for (const std::string& speed : c.silentSpeeds) {
      expected.push_back(device + ": ID; at " + speed + " bit/s: no answer");
    }
    expected.push_back(device + ": ID; at " + c.baud + " bit/s: ID" + c.id + "; " + c.radio);
    expected.push_back(device + ": " + c.radio + " answers at " + c.baud +
                       " bit/s; run: dorvane --speed " + c.baud + " " + device);
    expected.push_back(device + ": or put these lines in the settings file:");
    expected.push_back("device = " + device);
    expected.push_back("speed = " + c.baud);
    EXPECT_EQ(lines(probe.out), expected) << probe.out;
    EXPECT_EQ(settingsOf(device), before) << "the probe left the device changed";

    // Asked only once the probe has ended, so the count is final. The space or end of line in the
    // pattern keeps received=20 from passing as 2.
    radio.writeLine("state");
    const std::string state = radio.readLine(10000).value_or("");
    // ID; at its speed, and once more there before it is named; nothing else.
    EXPECT_TRUE(std::regex_search(state, std::regex("received=2( |$)")))
        << "not two ID; alone: " << state;
  }
}

TEST(ProbeEndToEndTest, TheCommandItGivesRunsDorvaneOnTheRadio) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  Process radio({DORVANE_RADIO_BIN, "--baud", "57600", "--strict-speed", "--vfob", "14200000"});
  const std::string device = radio.readLine(10000).value_or("");
  ASSERT_FALSE(device.empty()) << "the radio printed no device";
  const Finished probe = runToEnd({DORVANE_BIN, "--probe", device});
  ASSERT_EQ(probe.status, 0) << probe.out;
  const std::string run = "; run: dorvane ";
  // Takes the text after the last "; run: dorvane " up to the end of that line, here "--speed
  // 57600 " and the device path. The settings lines that follow must not reach the shell command.
  const std::size_t at = probe.out.rfind(run);
  ASSERT_NE(at, std::string::npos) << probe.out;
  const std::string arguments = lines(probe.out.substr(at + run.size()))[0];
  TmuxSession tmux(DORVANE_BIN " " + arguments + "; exec sleep 600");
  EXPECT_TRUE(tmux.waitFor([](const TmuxSession::Capture& rows) {
    // Rows count from zero, so this is the sixteenth row of the screen. The frequency was given to
    // the radio alone, so seeing it here shows that dorvane reached the radio with the printed
    // arguments.
    return rows[15] == testing::at(26, "VFO-B> 14.200.000 mHz");
  })) << "dorvane "
      << arguments;
}

TEST(ProbeEndToEndTest, TheSettingsLinesItGivesRunDorvaneWithoutArguments) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  Process radio({DORVANE_RADIO_BIN, "--baud", "19200", "--strict-speed", "--vfob", "14200000"});
  const std::string device = radio.readLine(10000).value_or("");
  ASSERT_FALSE(device.empty()) << "the radio printed no device";
  const Finished probe = runToEnd({DORVANE_BIN, "--probe", device});
  ASSERT_EQ(probe.status, 0) << probe.out;
  // The newline is part of the search text, so the part cut out after it starts right at the
  // "device = " line and runs to the end of the output.
  const std::string intro = ": or put these lines in the settings file:\n";
  const std::size_t at = probe.out.rfind(intro);
  ASSERT_NE(at, std::string::npos) << probe.out;
  // Declared before the tmux session, and so destroyed after it: the settings file outlives the
  // dorvane that reads it.
  TempDir home;
  ASSERT_EQ(mkdir((home.path() + "/.config").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((home.path() + "/.config/dorvane").c_str(), 0700), 0);
  // The stream is a temporary, destroyed at the end of this statement; that flushes and closes the
  // file before dorvane starts.
  std::ofstream(home.path() + "/.config/dorvane/dorvane.conf")
      << probe.out.substr(at + intro.size());
  // No argument names the device, and DORVANE_COM1 points away from the radio, so VFO B can show
  // the radio's frequency only if the file's device is used.
  TmuxSession tmux(DORVANE_BIN "; exec sleep 600",
                   {"HOME=" + home.path(), "XDG_CONFIG_HOME=", "DORVANE_COM1=/nonexistent"});
  EXPECT_TRUE(tmux.waitFor([](const TmuxSession::Capture& rows) {
    return rows[15] == testing::at(26, "VFO-B> 14.200.000 mHz");
  })) << probe.out;
}

TEST(ProbeEndToEndTest, ADeviceThatNeverAnswersEndsWithStatusOneAfterEverySpeed) {
  PtyPair pty;
  markSettings(pty.slavePath());
  const std::string before = settingsOf(pty.slavePath());
  const auto start = std::chrono::steady_clock::now();
  // The limit of 20 s is above the 10 s checked below, which leaves room for a slow probe to end
  // and fail on its measured time.
  const Finished probe = runToEnd({DORVANE_BIN, "--probe", pty.slavePath()}, {}, 20s);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(probe.status, 1);
  std::vector<std::string> expected = {pty.slavePath() + ": opens, modem lines: none"};
  // The order counts too: the first three are the silent speeds that the 38400 case above expects.
  for (const char* speed : {"4800", "9600", "19200", "38400", "57600", "115200", "2400", "1200"}) {
    expected.push_back(pty.slavePath() + ": ID; at " + speed + " bit/s: no answer");
  }
  expected.push_back(pty.slavePath() + ": no radio answered");
  EXPECT_EQ(lines(probe.out), expected) << probe.out;
  EXPECT_LT(took, 10s) << "eight speeds of half a second each";
  EXPECT_EQ(settingsOf(pty.slavePath()), before) << "the probe left the device changed";
  // Nothing but ID; went out, once a speed.
  std::string sent;
  for (int i = 0; i < 8; ++i) sent += "ID;";
  // Eight times "ID;" is 24 bytes; asking for 25 lets one stray byte more show up as a difference.
  EXPECT_EQ(pty.readMaster(sent.size() + 1, 200), sent);
}

TEST(ProbeEndToEndTest, SaysWhyADeviceCannotBeProbed) {
  PtyPair held;
  Process holder({DORVANE_BIN, held.slavePath()}, {}, testing::ErrorOutput::discarded,
                 testing::Input::terminal);
  // The probe must not start before the holder has the line, and "AI0;" arriving at the master
  // shows that it does. Fewer than four characters means it never came.
  ASSERT_TRUE(held.readMasterUntil("AI0;", 10000).size() >= 4) << "dorvane did not take the line";
  const Finished probe = runToEnd({DORVANE_BIN, "--probe", held.slavePath()});
  EXPECT_EQ(probe.status, 1);
  EXPECT_EQ(probe.out, held.slavePath() + ": cannot open: held by another program (pid " +
                           std::to_string(holder.pid()) + ", dorvane)\n");

  const Finished missing = runToEnd({DORVANE_BIN, "--probe", "/dev/no-such-serial-device"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "/dev/no-such-serial-device: cannot open: No such file or directory\n");

  // Unlike the missing path, /dev/null exists and can be opened, but it is no terminal, so the
  // refusal has to come from a check after the lookup.
  const Finished notSerial = runToEnd({DORVANE_BIN, "--probe", "/dev/null"});
  EXPECT_EQ(notSerial.status, 1);
  EXPECT_EQ(notSerial.out, "/dev/null: cannot open: not a serial device\n");
}

TEST(ProbeEndToEndTest, WithoutADeviceItListsTheSerialPortsAndOpensNone) {
  const Finished probe = runToEnd({DORVANE_BIN, "--probe"});
  const std::vector<std::string> got = lines(probe.out);
  // The outcome depends on the machine running the test: one without serial ports must give this
  // single line and status 1, and the checks below do not apply.
  if (probe.status == 1) {
    EXPECT_EQ(got, std::vector<std::string>{"no serial devices found"});
    return;
  }
  EXPECT_EQ(probe.status, 0) << probe.out;
  // At least one port line and the two closing lines of advice.
  ASSERT_GE(got.size(), 3u) << probe.out;
  // One line a port, then how to ask; nothing opened, nothing asked.
  const std::regex port(
      R"(/dev/\S+( \(/dev/serial/by-id/\S+\))?: driver \S+(, in use by .+ \(pid [0-9]+\))?)");
  // Leaves out the last two lines, which are compared below; with five lines it checks 0, 1 and 2.
  // Adding to i avoids subtracting from an unsigned size.
  for (std::size_t i = 0; i + 2 < got.size(); ++i) {
    EXPECT_TRUE(std::regex_match(got[i], port)) << got[i];
  }
  EXPECT_EQ(got[got.size() - 2],
            "none opened; to ask the radio on a port for its ID: dorvane --probe DEVICE...");
  EXPECT_EQ(got.back(),
            "(dorvane --probe --all asks on every port listed; opening a port raises DTR and RTS)");
}

TEST(ProbeEndToEndTest, ThePtyMasterIsRefusedAsARunRefusesIt) {
  // On Linux a pseudo-terminal's master also answers terminal calls, so the check that turns
  // /dev/null away is not enough to refuse it.
  const Finished probe = runToEnd({DORVANE_BIN, "--probe", "/dev/ptmx"});
  EXPECT_EQ(probe.status, 1);
  EXPECT_EQ(probe.out,
            "/dev/ptmx: cannot open: is the master side of a pseudo-terminal, not a serial port (a "
            "radio on a pty is on its other side, /dev/pts/N)\n");
}

TEST(ProbeEndToEndTest, TheOperatorsOwnTerminalIsRefusedAndLeftAlone) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  testing::TempDir dir;
  const std::string out = dir.path() + "/out";
  // Standard output goes to the file and the shell appends the exit status after it, so the word
  // "status" marks the end of the run. Standard error stays on the pane, where the last check
  // would see it, and the sleep keeps the pane open for that.
  TmuxSession tmux(std::string(DORVANE_BIN) + " --probe /dev/tty >" + out + "; echo status $? >>" +
                   out + "; exec sleep 600");
  ASSERT_TRUE(testing::waitUntil(
      [&] { return testing::readFile(out).find("status") != std::string::npos; }));
  EXPECT_EQ(testing::readFile(out),
            "/dev/tty: cannot open: is dorvane's own terminal, not the radio's serial port "
            "(dorvane --probe lists the serial ports)\nstatus 1\n");
  for (const std::string& row : tmux.capture()) EXPECT_EQ(row, "") << "written on the terminal";
}

}  // namespace
}  // namespace dorvane
