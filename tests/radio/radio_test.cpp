// SPDX-License-Identifier: GPL-3.0-or-later
// dorvane-radio end to end: its replies on the serial line, its pacing, its control interface,
// --link, --log, the sweep and how it ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/test_files.h"

namespace {

using dorvane::testing::findProgram;
using dorvane::testing::Process;
using dorvane::testing::readFile;
using Clock = std::chrono::steady_clock;

// Upper bound for waits whose answer is due. A wait for silence runs to its full length, so the
// tests that expect nothing pass 500 ms instead.
constexpr int kWaitMs = 10000;  // generous: replies come in milliseconds even on a loaded box

// The radio's serial device opened the way a program on the PC side opens it: raw, 8 bits.
class SerialEnd {
 public:
  // Leaves the line speed as it finds it, so speed() tells what the radio set up until setSpeed
  // changes it. O_NOCTTY keeps the device from becoming the test's controlling terminal, and
  // O_CLOEXEC keeps the descriptor out of programs executed later.
  explicit SerialEnd(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot open " + path);
    termios t{};
    tcgetattr(fd_, &t);
    // Without raw mode the terminal would hold input back until a line end, translate carriage
    // returns, and echo the radio's replies back to it as if they were commands.
    cfmakeraw(&t);
    tcsetattr(fd_, TCSANOW, &t);
    // Drops what is queued in both directions, so a reply sent before this open cannot pass for
    // the answer to a later query. Whatever a test wants to read must therefore be triggered after
    // the SerialEnd exists.
    tcflush(fd_, TCIOFLUSH);
  }
  ~SerialEnd() { close(fd_); }

  // Sets the line to `speed`, as a program on the PC side does.
  void setSpeed(speed_t speed) {
    // Reads the current settings first so that just the two speeds change and the raw mode from
    // the constructor stays.
    termios t{};
    tcgetattr(fd_, &t);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    tcsetattr(fd_, TCSANOW, &t);
  }
  speed_t speed() const {
    termios t{};
    tcgetattr(fd_, &t);
    return cfgetospeed(&t);
  }
  // The object owns the descriptor; a copy would close it a second time, possibly after the number
  // had been given to another file.
  SerialEnd(const SerialEnd&) = delete;
  SerialEnd& operator=(const SerialEnd&) = delete;

  void send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      // write may take fewer bytes than offered, so the loop goes on from the first byte not yet
      // taken.
      ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw std::runtime_error("write to the radio failed");
      done += static_cast<std::size_t>(n);
    }
  }

  // Reads until `count` bytes came or `timeoutMs` passed.
  std::string receive(std::size_t count, int timeoutMs = kWaitMs) {
    std::string got;
    // One deadline covers the whole call however many pieces the bytes come in. On timeout the
    // caller gets what has come so far, which then shows up in the failed comparison.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      // Both a timeout and an interrupted poll go back to the top, where the remaining time
      // decides whether to go on.
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buf[256];
      // Asks for no more than is still missing, so bytes beyond count stay queued for the next
      // receive. That is how a surplus answer becomes visible at the start of the following one.
      ssize_t n = read(fd_, buf, std::min(sizeof buf, count - got.size()));
      if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }

  // Reads until `replies` replies (each ending with ";") came or `timeoutMs` passed.
  std::string receiveReplies(int replies, int timeoutMs = kWaitMs) {
    std::string got;
    while (replies > 0) {
      // Reads byte by byte so that nothing after the last ";" is taken from the line. The timeout
      // starts anew with each byte, so it limits the gap between bytes and not the whole call.
      std::string c = receive(1, timeoutMs);
      if (c.empty()) break;
      got += c;
      if (c == ";") --replies;
    }
    return got;
  }

 private:
  int fd_ = -1;
};

// A running dorvane-radio with its serial device path.
struct RadioRun {
  // Starts the program and takes its first output line as the device path. The path is empty if no
  // line came, which is how the tests recognise a radio that refused to start.
  explicit RadioRun(std::vector<std::string> args) : process(withProgram(std::move(args))) {
    device = process.readLine(kWaitMs).value_or("");
  }

  // Sends one control line and returns the radio's answer line.
  std::string control(const std::string& line) {
    // Failures come back as text that matches no expected answer, so a plain comparison fails and
    // prints the cause.
    if (!process.writeLine(line)) return "<radio gone>";
    return process.readLine(kWaitMs).value_or("<no answer>");
  }

  // Static because it runs in the constructor's initializer list, before process exists. The
  // program path goes in front of the options, where a command line has it.
  static std::vector<std::string> withProgram(std::vector<std::string> args) {
    args.insert(args.begin(), DORVANE_RADIO_BIN);
    return args;
  }

  Process process;
  std::string device;
};

// A fresh directory under the test's temporary directory, removed at the end.
struct TempDir {
  // mkdtemp overwrites the X characters in place, so it needs a writable buffer and not a
  // temporary. Tests declare their TempDir before the RadioRun, so the radio object is destroyed
  // before the directory is removed.
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "radio_test.XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

// Asks for the state until it contains `text`; polls, since the radio takes in the line and
// its control input independently.
bool stateReaches(RadioRun& radio, const std::string& text) {
  // The text is looked for as a substring, so neighbouring fields can be awaited together if
  // written in the order the state prints them, as in "silent=1 received=3".
  auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
  while (Clock::now() < deadline) {
    if (radio.control("state").find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// One step of a table-driven test: what goes out, on the serial line or as a control line
// depending on the test, and the exact bytes due back.
struct Exchange {
  std::string sent;
  std::string answer;
};

// The rows share one radio and build on each other: after "FA00007040000;" the later rows expect
// 7040000. Changing or moving a row can therefore change what the following ones must expect.
TEST(RadioCommands, AnswersQueriesAndTakesSetCommandsAsAKenwoodRadio) {
  RadioRun radio({});
  ASSERT_FALSE(radio.device.empty());
  SerialEnd line(radio.device);
  // A set command has no answer: each is followed by a query whose answer must come first.
  const Exchange exchanges[] = {
      {"AI;", "AI0;"},
      {"FA;", "FA00014195000;"},
      {"FB;", "FB00014200000;"},
      {"FA00007040000;FA;", "FA00007040000;"},
      {"FB00021074000;FB;", "FB00021074000;"},
      {"FR;FT;", "FR0;FT0;"},
      {"FR1;FR;FT;", "FR1;FT1;"},  // FR makes transmit follow receive
      {"FT0;FT;FR;", "FT0;FR1;"},
      {"FR0;FT;", "FT0;"},
      {"AI2;AI;AI0;AI;", "AI2;AI0;"},
      {"\r\n FA;\r\n\t", "FA00007040000;"},  // line ends and blanks between commands
      {"FA;\nFB;", "FA00007040000;FB00021074000;"},
      {"XX;", "?;"},
      {"fa;", "?;"},
      {";", "?;"},
      {"F A;", "?;"},
      {"FA1234;", "?;"},
      {"FA0001419500A;", "?;"},
      {"FA000141950000;", "?;"},
      {"FB000 999999;", "?;"},
      {"FB000-5000;", "?;"},
      {"FR3;", "?;"},
      {"FT9;", "?;"},
      {"AI4;", "?;"},
      {"IF0;", "?;"},
      {std::string("FA\0;", 4), "?;"},
      {std::string(200, 'Z') + ";", "?;"},         // overlong
      {"FA;FB;", "FA00007040000;FB00021074000;"},  // malformed commands changed nothing
  };
  // Reading exactly the expected length leaves a surplus byte queued, so it spoils the next row. A
  // set command that wrongly answered "?;" would show up ahead of the query's reply in its own
  // row.
  for (const Exchange& e : exchanges) {
    line.send(e.sent);
    EXPECT_EQ(line.receive(e.answer.size()), e.answer) << "sent " << e.sent;
  }
}

TEST(RadioCommands, ModeAndTransmitShowInTheInfoReply) {
  RadioRun radio({});
  SerialEnd line(radio.device);
  struct Row {
    std::string commands;
    std::string answer;  // to "MD;IF;"
  };
  // The settings carry over from row to row. In the info reply the digit at index 28 is transmit
  // and the one at index 29 the mode, so "MD9;TX;" turns "02" into "19" there. The last row's six
  // refused commands give six "?;" and leave mode 1 as it was.
  const Row rows[] = {
      {"", "MD2;IF00014195000     +000000000020000000;"},
      {"MD3;", "MD3;IF00014195000     +000000000030000000;"},
      {"MD9;TX;", "MD9;IF00014195000     +000000000190000000;"},
      {"RX;MD1;", "MD1;IF00014195000     +000000000010000000;"},
      {"MD8;MD0;MDX;MD12;TX1;RX0;", "?;?;?;?;?;?;MD1;IF00014195000     +000000000010000000;"},
  };
  for (const Row& row : rows) {
    line.send(row.commands + "MD;IF;");
    EXPECT_EQ(line.receive(row.answer.size()), row.answer) << row.commands;
  }
  line.send("TX;MD4;FA;");
  // Waiting for the 14 characters of the FA reply shows that TX and MD4 ahead of it have been
  // carried out. The state can then be asked once, without polling.
  line.receive(14);
  EXPECT_NE(radio.control("state").find(" mode=4 tx=1"), std::string::npos);
}

// The commands passed in must be set commands, which have no reply; then the first reply is the
// info. A refused one would put "?;" in its place, which the caller's length check catches.
std::string infoAfter(SerialEnd& line, const std::string& commands) {
  line.send(commands + "IF;");
  return line.receiveReplies(1);
}

TEST(RadioCommands, InfoReplyCarriesDisplayFrequencyFunctionAndSplit) {
  RadioRun radio({"--vfoa", "14195000", "--vfob", "14200000", "--memory", "7040000"});
  SerialEnd line(radio.device);
  // The classic 38-character layout: frequency, step, offset, RIT, XIT, bank and channel,
  // TX/RX, mode (USB), function, scan, split, tone, tone number, shift.
  EXPECT_EQ(infoAfter(line, ""), "IF00014195000     +000000000020000000;");

  struct Row {
    std::string commands;
    std::string frequency;
    char function;
    char split;
  };
  // Each row starts from the state the previous one left. The frequency is the one received on,
  // and split is 1 when transmit differs from receive: "FR1;" gives B without split, and "FT0;"
  // after it moves transmit to A, so split becomes 1. FR2 then brings transmit along and clears
  // it.
  const Row rows[] = {
      {"FR1;", "00014200000", '1', '0'},
      {"FT0;", "00014200000", '1', '1'},
      {"FR0;FT1;", "00014195000", '0', '1'},
      {"FR2;", "00007040000", '2', '0'},
      {"FR2;FT0;", "00007040000", '2', '1'},
      {"FR0;FA00003573000;", "00003573000", '0', '0'},
      {"FR1;FB00144200000;", "00144200000", '1', '0'},
  };
  for (const Row& row : rows) {
    std::string info = infoAfter(line, row.commands);
    // Must be an ASSERT: the fixed positions read below exist only in a reply of full length.
    ASSERT_EQ(info.size(), 38u) << row.commands << " -> " << info;
    EXPECT_EQ(info.substr(0, 2), "IF");
    EXPECT_EQ(info.substr(2, 11), row.frequency) << row.commands;
    EXPECT_EQ(info[30], row.function) << row.commands;  // character 31
    EXPECT_EQ(info[32], row.split) << row.commands;     // character 33
    EXPECT_EQ(info.back(), ';');
  }
}

TEST(RadioOptions, StartStateComesFromTheOptions) {
  struct Row {
    std::vector<std::string> args;
    std::string answer;  // to "FA;FB;FR;FT;IF;"
  };
  // With split on, transmit takes the other VFO: receiving on B gives FR1;FT0 and on A FR0;FT1.
  // Without it transmit follows receive, so function 2 gives FR2;FT2 and the info shows the memory
  // frequency. Commas in a frequency are accepted.
  const Row rows[] = {
      {{}, "FA00014195000;FB00014200000;FR0;FT0;IF00014195000     +000000000020000000;"},
      {{"--vfoa", "7,074,000", "--vfob", "7074500", "--function", "1", "--split", "1"},
       "FA00007074000;FB00007074500;FR1;FT0;IF00007074500     +000000000021010000;"},
      {{"--function", "2", "--memory", "3573000"},
       "FA00014195000;FB00014200000;FR2;FT2;IF00003573000     +000000000022000000;"},
      {{"--split", "1"},
       "FA00014195000;FB00014200000;FR0;FT1;IF00014195000     +000000000020010000;"},
  };
  for (const Row& row : rows) {
    RadioRun radio(row.args);
    SerialEnd line(radio.device);
    line.send("FA;FB;FR;FT;IF;");
    EXPECT_EQ(line.receiveReplies(5), row.answer) << ::testing::PrintToString(row.args);
  }
}

// Covers values out of range, text that is no number, an empty value, a missing value and an
// unknown option. The twelve-digit frequency is one digit longer than the FA reply can hold. In
// the last row the speed is 1000, for which termios has no constant.
TEST(RadioOptions, BadOptionsEndTheRadioWithStatusTwo) {
  const std::vector<std::string> rows[] = {
      {"--baud", "0"},     {"--baud", "fast"},
      {"--function", "3"}, {"--split", "2"},
      {"--vfoa", "14.2"},  {"--vfob", ""},
      {"--ai", "4"},       {"--delay"},
      {"--bogus"},         {"--vfoa", "123456789012"},
      {"--id", "19"},      {"--id", "01a"},
      {"--id", "0190"},    {"--strict-speed", "--baud", "1000"},
  };
  for (const auto& args : rows) {
    RadioRun radio(args);
    // A refused start must print nothing on standard output, where the programs that use the radio
    // expect the device path.
    EXPECT_EQ(radio.device, "") << ::testing::PrintToString(args);
    auto status = radio.process.waitExit(kWaitMs);
    ASSERT_TRUE(status.has_value());
    // Checked apart from the code, so that a crash cannot pass for an orderly exit.
    EXPECT_FALSE(status->signaled);
    EXPECT_EQ(status->code, 2) << ::testing::PrintToString(args);
  }
}

TEST(RadioOptions, HelpListsTheControlCommands) {
  // Uses Process directly because RadioRun would swallow the first help line as a device path. The
  // output is read to its end before waiting for the exit, so the program cannot get stuck on a
  // full pipe.
  Process help({DORVANE_RADIO_BIN, "--help"});
  std::string text;
  while (auto l = help.readLine(kWaitMs)) text += *l + "\n";
  auto status = help.waitExit(kWaitMs);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
  for (const char* word : {"--link", "--baud", "--no-pacing",    "--delay", "--sweep", "--log",
                           "--keep", "--id",   "--strict-speed", "knob",    "silent",  "talk",
                           "power",  "refuse", "noise",          "raw",     "state",   "quit",
                           "--echo", "garble", "twice",          "cut",     "unasked", "delay"}) {
    EXPECT_NE(text.find(word), std::string::npos) << word;
  }
}

TEST(RadioOptions, IdAnswersAsAnotherModel) {
  // The id is text and not a number: "019" and "000" must keep their leading zeros in the reply.
  for (const char* id : {"019", "000", "999"}) {
    RadioRun radio({"--id", id});
    SerialEnd line(radio.device);
    line.send("ID;");
    EXPECT_EQ(line.receiveReplies(1), std::string("ID") + id + ";");
  }
}

TEST(RadioLine, LineStandsAtTheGivenSpeed) {
  struct Row {
    const char* baud;
    speed_t speed;
  };
  for (const Row& row : {Row{"1200", B1200}, Row{"38400", B38400}, Row{"115200", B115200}}) {
    RadioRun radio({"--baud", row.baud});
    SerialEnd line(radio.device);
    // SerialEnd sets no speed of its own, so this is the speed the radio gave the line.
    EXPECT_EQ(line.speed(), row.speed) << row.baud;
    line.send("FA;");
    EXPECT_EQ(line.receiveReplies(1), "FA00014195000;") << row.baud;
  }
}

// Speaks at the right speed, then at a wrong one, then at the right one again. What is sent in the
// middle part must be lost in both directions and still leave the radio able to answer afterwards.
TEST(RadioLine, StrictSpeedHearsOnlyAProgramAtTheRadiosSpeed) {
  TempDir dir;
  std::string logPath = (dir.path / "radio.log").string();
  RadioRun radio({"--baud", "38400", "--strict-speed", "--log", logPath});
  SerialEnd line(radio.device);
  line.send("FA;");
  EXPECT_EQ(line.receiveReplies(1), "FA00014195000;");
  line.setSpeed(B4800);
  line.send("FB;");
  ASSERT_EQ(radio.control("raw ID009;"), "ok");  // sent at 38400, lost at 4800
  // Besides proving silence, the half second lets the radio take in the FB; while the speeds still
  // differ. Set back at once, the line could be at the right speed by the time the radio looked at
  // it.
  EXPECT_EQ(line.receive(1, 500), "");
  line.setSpeed(B38400);
  line.send("FB;");
  EXPECT_EQ(line.receiveReplies(1), "FB00014200000;");
  // Two commands count, the first FA; and the last FB;. The garbled one is not counted, but it is
  // in the log.
  EXPECT_TRUE(stateReaches(radio, "received=2"));
  EXPECT_NE(readFile(logPath).find(" garbled FB;\n"), std::string::npos);
}

// Hamlib's TS-2000 model asks for more at start than the TS-850S one (PS, MD); at every speed
// that model takes, it opens the radio, sets VFO A and reads the mode without a refusal.
TEST(RadioPeer, RigctlTs2000ModelRunsAtEverySpeedItTakes) {
  // The test depends on an installed program, so it is skipped and not failed where findProgram
  // comes back empty.
  const std::string rigctl = findProgram("rigctl");
  if (rigctl.empty()) GTEST_SKIP() << "rigctl not installed (Debian package libhamlib-utils)";
  for (const char* baud : {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}) {
    TempDir dir;
    std::string logPath = (dir.path / "radio.log").string();
    // The strict speed makes the radio lose whatever the peer sends at another rate, so the run
    // shows that rigctl really set the speed it was given. Id 019 is what the radio reports to it.
    RadioRun radio({"--baud", baud, "--strict-speed", "--id", "019", "--log", logPath});
    // After the connection options come two rigctl commands: F sets the frequency and m reads the
    // mode.
    Process peer({rigctl, "-m", "2014", "-r", radio.device, "-s", baud, "F", "7040000", "m"});
    std::string out;
    while (auto l = peer.readLine(kWaitMs)) out += *l + "\n";
    auto status = peer.waitExit(kWaitMs);
    ASSERT_TRUE(status.has_value()) << baud;
    EXPECT_EQ(status->code, 0) << baud;
    // rigctl prints the mode first and the passband width on a line of its own, so just the first
    // four characters are compared.
    EXPECT_EQ(out.substr(0, 4), "USB\n") << baud << ": " << out;
    EXPECT_TRUE(stateReaches(radio, "vfoa=7040000")) << baud;
    const std::string log = readFile(logPath);
    // A refusal would not necessarily fail rigctl, so the log is searched for "?;" replies and
    // garbled input as well. The texts include the blank before the direction, which sets them off
    // from the time stamp.
    EXPECT_EQ(log.find(" tx ?;"), std::string::npos) << baud << ":\n" << log;
    EXPECT_EQ(log.find(" garbled "), std::string::npos) << baud << ":\n" << log;
    for (const char* asked : {" rx ID;\n", " rx PS;\n", " rx MD;\n", " rx FA00007040000;\n"}) {
      EXPECT_NE(log.find(asked), std::string::npos) << baud << ": " << asked;
    }
  }
}

// Eleven bit times per character: at 1200 bit/s that is 11000 / 1200, about 9.17 ms.
double charTimeMs(int baud) {
  return 11.0 * 1000.0 / baud;
}

// Fractions of a millisecond are kept so that rounding down cannot fail a check. The pacing tests
// set lower bounds alone, as a busy machine can make a reply later but not earlier.
double millisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

TEST(RadioPacing, RepliesLeaveNoFasterThanTheLine) {
  RadioRun radio({"--baud", "1200"});
  SerialEnd line(radio.device);
  // A character is there only once its last stop bit is: n characters take n character times.
  auto start = Clock::now();
  line.send("FA;");
  EXPECT_EQ(line.receive(14), "FA00014195000;");
  // 14 characters at 9.17 ms are about 128 ms. The time for the three characters of the query is
  // left out, which keeps the bound on the low side.
  EXPECT_GE(millisSince(start), 14 * charTimeMs(1200));

  // The clock starts before the control line goes out, because the raw bytes may begin to leave
  // before "ok" is read. Twelve characters need at least 110 ms.
  start = Clock::now();
  ASSERT_EQ(radio.control("raw ABCDEFGHIJK;"), "ok");
  EXPECT_EQ(line.receive(12), "ABCDEFGHIJK;");
  EXPECT_GE(millisSince(start), 12 * charTimeMs(1200));
}

TEST(RadioPacing, TakesInCharactersNoFasterThanTheLine) {
  RadioRun radio({"--baud", "1200"});
  SerialEnd line(radio.device);
  // 43 characters in one burst are taken in one per character time; the answer's 4 follow.
  auto start = Clock::now();
  line.send(std::string(40, ' ') + "AI;");
  EXPECT_EQ(line.receive(4), "AI0;");
  // The 43 characters have 42 gaps between them, so the first may be taken in at once. With the 4
  // of the answer that is 46 character times, about 422 ms.
  EXPECT_GE(millisSince(start), (42 + 4) * charTimeMs(1200));
}

TEST(RadioPacing, DelayComesBeforeEachReply) {
  // Pacing is off so that the delay alone accounts for the 300 ms.
  RadioRun radio({"--delay", "300", "--no-pacing"});
  SerialEnd line(radio.device);
  for (const char* query : {"FA;", "FB;"}) {
    // The clock restarts for each query, so a delay applied just to the first reply would fail on
    // the second.
    auto start = Clock::now();
    line.send(query);
    EXPECT_EQ(line.receive(14).substr(0, 2), std::string(query, 2));
    EXPECT_GE(millisSince(start), 300.0);
  }
}

TEST(RadioPacing, DelayControlMakesLaterRepliesLate) {
  RadioRun radio({"--no-pacing"});
  SerialEnd line(radio.device);
  // The radio starts without a delay; the answer "ok" is awaited so that the setting is in place
  // before the query goes out.
  ASSERT_EQ(radio.control("delay 300"), "ok");
  auto start = Clock::now();
  line.send("FA;");
  EXPECT_EQ(line.receive(14), "FA00014195000;");
  EXPECT_GE(millisSince(start), 300.0);
}

TEST(RadioControl, KnobAndSettingsChangeWhatTheRadioAnswers) {
  RadioRun radio({});
  SerialEnd line(radio.device);
  struct Turn {
    std::string command;
    std::string answer;  // to "FA;"
  };
  // The knob steps add up: 14195000 + 1500 = 14196500, then - 250 = 14196250, then + 50 =
  // 14196300. A step without a sign counts upwards, and vfoa sets the frequency outright.
  const Turn turns[] = {
      {"knob +1500", "FA00014196500;"},
      {"knob -250", "FA00014196250;"},
      {"knob 50", "FA00014196300;"},
      {"vfoa 21,074,000", "FA00021074000;"},
  };
  for (const Turn& t : turns) {
    ASSERT_EQ(radio.control(t.command), "ok") << t.command;
    line.send("FA;");
    EXPECT_EQ(line.receive(14), t.answer) << t.command;
  }
  ASSERT_EQ(radio.control("vfob 21076000"), "ok");
  ASSERT_EQ(radio.control("function 1"), "ok");
  ASSERT_EQ(radio.control("split 1"), "ok");
  // received counts commands from the serial line and not control lines: four FA; queries so far,
  // then seven after the three below. The replies were awaited, so the number is settled when the
  // state is asked.
  EXPECT_EQ(radio.control("state"),
            "ok vfoa=21074000 vfob=21076000 function=1 split=1 memory=7040000 ai=0 silent=0 "
            "received=4 mode=2 tx=0 data=0");
  line.send("FR;FT;IF;");
  EXPECT_EQ(line.receiveReplies(3), "FR1;FT0;IF00021076000     +000000000021010000;");
  // Unlike FR on the line, the function control leaves split alone, which the next state line
  // shows.
  ASSERT_EQ(radio.control("function 2"), "ok");  // split stays on
  ASSERT_EQ(radio.control("memory 3573000"), "ok");
  EXPECT_EQ(radio.control("state"),
            "ok vfoa=21074000 vfob=21076000 function=2 split=1 memory=3573000 ai=0 silent=0 "
            "received=7 mode=2 tx=0 data=0");
  ASSERT_EQ(radio.control("split 0"), "ok");
  line.send("FR;FT;");
  EXPECT_EQ(line.receiveReplies(2), "FR2;FT2;");
}

TEST(RadioControl, BadControlLinesAreAnsweredWithAnError) {
  RadioRun radio({});
  // The list pairs missing, surplus and malformed arguments with values out of range. The negative
  // knob step would take VFO A below zero, 100000000000 has twelve digits, a refuse count must be
  // at least 1, and an escape needs two hex digits.
  const char* lines[] = {"",
                         "knob",
                         "knob x",
                         "knob +",
                         "vfoa",
                         "vfoa 12a",
                         "vfob 1 2",
                         "function 3",
                         "split 2",
                         "split",
                         "frobnicate",
                         "raw \\xZZ",
                         "raw \\x4",
                         "raw",
                         "silent now",
                         "sweep maybe",
                         "knob -99999999999",
                         "vfoa 100000000000",
                         "power maybe",
                         "power on now",
                         "refuse",
                         "refuse fa",
                         "refuse FAB",
                         "refuse FA 0",
                         "refuse FA two",
                         "refuse FA 1 2",
                         "noise FA",
                         "noise F \\x00",
                         "noise FA \\xZZ"};
  for (const char* l : lines) {
    // rfind with position 0 can match at the very start alone, so this is a prefix test. The
    // wording after "error: " is left open.
    EXPECT_EQ(radio.control(l).rfind("error: ", 0), 0u) << "'" << l << "'";
  }
  // Nothing of it changed the radio, and it still answers.
  EXPECT_EQ(radio.control("state"),
            "ok vfoa=14195000 vfob=14200000 function=0 split=0 memory=7040000 ai=0 silent=0 "
            "received=0 mode=2 tx=0 data=0");
}

TEST(RadioControl, SilentRadioDropsWhatItReceivesUntilItTalksAgain) {
  RadioRun radio({});
  SerialEnd line(radio.device);
  ASSERT_EQ(radio.control("silent"), "ok");
  line.send("FA;FA00001000000;IF;");
  // Silenced commands get no reply to wait for, so the counter tells when they have been taken in.
  // Dropped commands count too: three here, five after the next two.
  ASSERT_TRUE(stateReaches(radio, "silent=1 received=3"));
  ASSERT_EQ(radio.control("talk"), "ok");
  // The first bytes after talking again answer the first query after it: the three commands
  // of the silent time got no answer, and the set among them did nothing.
  line.send("FB;FA;");
  EXPECT_EQ(line.receiveReplies(2), "FB00014200000;FA00014195000;");
  EXPECT_TRUE(stateReaches(radio, "silent=0 received=5"));
}

TEST(RadioControl, QuerySentWhileSilentStaysUnansweredWhenTalkComesFirst) {
  RadioRun radio({"--baud", "1200"});
  SerialEnd line(radio.device);
  ASSERT_EQ(radio.control("silent"), "ok");
  // The query needs some 400 ms to come in at 1200 bit/s: "talk" comes long before its ";".
  line.send(std::string(40, ' ') + "FA;");
  // The query is 43 characters long, about 394 ms at 1200 bit/s. The radio must hold it to the
  // silence in force when it was sent, even though its end is taken in after "talk".
  ASSERT_EQ(radio.control("talk"), "ok");
  line.send("FB;");
  // A wrongly answered FA; would come first and fail this. The count of 2 then shows that the
  // query was taken in and dropped, not lost on the way.
  EXPECT_EQ(line.receiveReplies(1), "FB00014200000;");
  EXPECT_TRUE(stateReaches(radio, "silent=0 received=2"));
}

TEST(RadioControl, PowerOffAnswersNothingAndKeepsTheSettings) {
  RadioRun radio({});
  SerialEnd line(radio.device);
  line.send("FA00007040000;FR1;AI;");
  // The reply to AI; shows that the two set commands ahead of it are done before the power goes
  // off.
  ASSERT_EQ(line.receiveReplies(1), "AI0;");
  EXPECT_EQ(radio.control("power"), "ok power=1");
  ASSERT_EQ(radio.control("power off"), "ok");
  EXPECT_EQ(radio.control("power"), "ok power=0");
  // Queries and set commands alike are lost, and so is half a command.
  line.send("FA;IF;FB00001000000;FR0;PS;F");
  // The wait also gives the radio time to discard what was sent while it is still off; otherwise
  // the tail could be taken in after "power on".
  EXPECT_EQ(line.receive(1, 500), "");
  EXPECT_TRUE(stateReaches(radio, "vfoa=7040000 vfob=14200000 function=1 split=0"));
  ASSERT_EQ(radio.control("power on"), "ok");
  line.send("B;FA;FB;FR;PS;");
  // The leading "B;" tests the lost "F": had it been kept, the two would join to "FB;" and answer
  // a frequency. Alone, "B;" is refused and still counts as one of the five.
  EXPECT_EQ(line.receiveReplies(5), "?;FA00007040000;FB00014200000;FR1;PS1;");
  EXPECT_TRUE(stateReaches(radio, "received=8"));  // 3 before, 5 after: none while off
}

TEST(RadioControl, PowerOffCutsTheReplyBeingSentShort) {
  RadioRun radio({"--baud", "1200"});
  SerialEnd line(radio.device);
  // 300 characters take about 2.75 s at 1200 bit/s, so the switch falls in the middle of the
  // burst. It holds letters and no ";", so the first ";" read later belongs to the FA reply.
  std::string burst;
  for (int i = 0; i < 300; ++i) burst += static_cast<char>('A' + i % 26);
  ASSERT_EQ(radio.control("raw " + burst), "ok");
  ASSERT_EQ(line.receive(10), burst.substr(0, 10));
  ASSERT_EQ(radio.control("power off"), "ok");
  ASSERT_EQ(radio.control("power on"), "ok");
  line.send("FA;");
  // A few characters may have been on their way; then the answer, and never the rest.
  std::string got = line.receiveReplies(1);
  // Must be an ASSERT: with fewer than 14 characters the subtractions below would wrap around, the
  // sizes being unsigned.
  ASSERT_GE(got.size(), 14u) << got;
  EXPECT_EQ(got.substr(got.size() - 14), "FA00014195000;");
  // What slipped out must carry on from the tenth character without a gap, up to where the power
  // went off.
  EXPECT_EQ(got.substr(0, got.size() - 14), burst.substr(10, got.size() - 14));
  EXPECT_LT(got.size(), 14u + 100u) << got;  // the rest of the burst is 290 characters
}

TEST(RadioControl, PowerSwitchCommandSwitchesTheRadioOff) {
  RadioRun radio({});
  SerialEnd line(radio.device);
  line.send("PS;PS1;PS;");
  // Two replies to three commands: PS1 sets the power and has none.
  EXPECT_EQ(line.receiveReplies(2), "PS1;PS1;");
  line.send("PS0;FA;");
  // The FA; stands in the same burst as PS0; and must be lost, so the switch takes effect before
  // the next command is handled.
  EXPECT_EQ(line.receive(1, 500), "");
  EXPECT_EQ(radio.control("power"), "ok power=0");
  ASSERT_EQ(radio.control("power on"), "ok");
  line.send("FA;");
  EXPECT_EQ(line.receiveReplies(1), "FA00014195000;");
}

TEST(RadioControl, RefusedCommandsAreAnsweredWithQuestionMarkAndDoNothing) {
  RadioRun radio({});
  SerialEnd line(radio.device);
  ASSERT_EQ(radio.control("refuse FB 2"), "ok");
  line.send("FA;FB;FB00001000000;FB;FB;");
  // The count of 2 is used up by the query and the set command alike. The two queries after them
  // answer 14200000, so the refused set changed nothing.
  EXPECT_EQ(line.receiveReplies(5), "FA00014195000;?;?;FB00014200000;FB00014200000;");
  // Given without a count, the refusal holds until "refuse off". "any" covers every kind of
  // command, here ID, a set FA and AI.
  ASSERT_EQ(radio.control("refuse any"), "ok");
  line.send("ID;FA00001000000;AI;");
  EXPECT_EQ(line.receiveReplies(3), "?;?;?;");
  ASSERT_EQ(radio.control("refuse off"), "ok");
  line.send("ID;FA;");
  EXPECT_EQ(line.receiveReplies(2), "ID009;FA00014195000;");
}

TEST(RadioControl, NoiseGoesJustAheadOfTheNextReplyOfItsKind) {
  RadioRun radio({});
  SerialEnd line(radio.device);
  // Three noises wait in the order given. FA; takes the one for "any", as that came before the FA
  // one; FB; takes the zero byte, and the next FA; gets " x ". The string lengths are spelled out
  // where a zero byte would end a literal.
  ASSERT_EQ(radio.control(R"(noise FB \x00)"), "ok");
  ASSERT_EQ(radio.control(R"(noise any \r\n)"), "ok");
  ASSERT_EQ(radio.control("noise FA  x "), "ok");  // blanks after the kind are noise too
  const Exchange rows[] = {
      {"FA;", "\r\nFA00014195000;"},  // the first noise that fits
      {"FB;", std::string("\0FB00014200000;", 15)},
      {"FA00014000000;FA;", " x FA00014000000;"},  // a set command has no reply to carry it
      {"FA;FB;", "FA00014000000;FB00014200000;"},  // each noise went once
  };
  for (const Exchange& row : rows) {
    line.send(row.sent);
    EXPECT_EQ(line.receive(row.answer.size()), row.answer) << row.sent;
  }
}

TEST(RadioControl, RawSendsAnyBytesAsTheyStand) {
  RadioRun radio({});
  SerialEnd line(radio.device);
  const Exchange rows[] = {
      {"raw FA00014", "FA00014"},  // a reply cut short: the rest never comes
      {R"(raw \x00\xff\x1A\x80;)", std::string("\0\xff\x1a\x80;", 5)},
      {R"(raw \r\n\t\e\0\s\\x)", std::string("\r\n\t\x1b\0 \\x", 8)},
      {"raw  two  blanks ", " two  blanks "},  // blanks after "raw " are part of the text
  };
  for (const Exchange& row : rows) {
    ASSERT_EQ(radio.control(row.sent), "ok") << row.sent;
    EXPECT_EQ(line.receive(row.answer.size()), row.answer) << row.sent;
  }
  // A raw burst of 300 bytes goes out whole and in order.
  std::string burst;
  for (int i = 0; i < 300; ++i) burst += static_cast<char>('A' + i % 26);
  ASSERT_EQ(radio.control("raw " + burst), "ok");
  // 300 bytes are more than the 256 that receive takes in one read, so the burst is put together
  // from several.
  EXPECT_EQ(line.receive(burst.size()), burst);
}

TEST(RadioControl, RepliesGoTwiceAndUnaskedAndGarbled) {
  RadioRun radio({});
  SerialEnd line(radio.device);
  ASSERT_EQ(radio.control("twice FA 1"), "ok");
  // The position counts from 1: character 31 is index 30, the function digit, which becomes "%"
  // while the rest of the reply stays. Like "twice FA 1", it is spent on one reply, as the second
  // FA; row shows for that.
  ASSERT_EQ(radio.control("garble IF 31 %"), "ok");
  // A frequency other than the start value makes sure the unasked replies below carry the current
  // setting.
  ASSERT_EQ(radio.control("vfob 7074000"), "ok");
  const Exchange rows[] = {
      {"FA;", "FA00014195000;FA00014195000;"},
      {"FA;", "FA00014195000;"},
      {"IF;", "IF00014195000     +00000000002%000000;"},
  };
  for (const Exchange& row : rows) {
    line.send(row.sent);
    EXPECT_EQ(line.receive(row.answer.size()), row.answer) << row.sent;
  }
  ASSERT_EQ(radio.control("unasked FB 3"), "ok");
  EXPECT_EQ(line.receiveReplies(3), "FB00007074000;FB00007074000;FB00007074000;");
  EXPECT_TRUE(stateReaches(radio, "received=3"));  // the unasked replies were no commands
}

TEST(RadioControl, CutReplyStopsShortAndTheRadioComesBackOn) {
  TempDir dir;
  std::string logPath = (dir.path / "radio.log").string();
  RadioRun radio({"--log", logPath});
  SerialEnd line(radio.device);
  ASSERT_EQ(radio.control("cut IF 9"), "ok");
  line.send("IF;");
  // Asks for one character more than the nine that are due, so the call runs out its 500 ms and
  // proves that a tenth does not come.
  EXPECT_EQ(line.receive(10, 500), "IF0001419");
  EXPECT_EQ(radio.control("power"), "ok power=1");
  line.send("FA;");
  EXPECT_EQ(line.receiveReplies(1), "FA00014195000;");
  // The log is read after the radio has ended, when it holds all its entries.
  ASSERT_EQ(radio.control("quit"), "ok");
  ASSERT_TRUE(radio.process.waitExit(kWaitMs).has_value());
  std::vector<std::string> seen;
  std::ifstream log(logPath);
  // Cuts off the time stamp up to the first blank and keeps the direction and the text. The order
  // shows that the radio went off after the cut reply and came back by itself.
  for (std::string l; std::getline(log, l);) seen.push_back(l.substr(l.find(' ') + 1));
  const std::vector<std::string> expected = {"rx IF;",   "tx IF0001419", "power off",
                                             "power on", "rx FA;",       "tx FA00014195000;"};
  EXPECT_EQ(seen, expected);
}

// Compares a port that echoes with one that does not. The line is opened here without SerialEnd,
// whose raw mode would switch the echo off.
TEST(RadioLine, EchoPortSendsWhatTheRadioSaysBackUntilAProgramSetsItUp) {
  for (bool echo : {false, true}) {
    RadioRun radio(echo ? std::vector<std::string>{"--echo"} : std::vector<std::string>{});
    // Opened as a program opens it before setting it up.
    int fd = open(radio.device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(radio.control("vfob 7074000"), "ok");
    // The reply "FB00007074000;" is also a valid set command. Echoed back it counts as one
    // received command, but it has no answer of its own, so the echo ends there.
    ASSERT_EQ(radio.control("unasked FB"), "ok");
    if (echo) {
      // The reply came back as a command, and the radio took it in.
      EXPECT_TRUE(stateReaches(radio, "received=1"));
    } else {
      ASSERT_EQ(radio.control("unasked FA"), "ok");
      // "received=0" holds from the start, so the state would match at once; the pause gives an
      // unwanted echo time to come in and be counted.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_TRUE(stateReaches(radio, "received=0"));
    }
    close(fd);
    // Set up raw, the line echoes nothing.
    SerialEnd line(radio.device);
    ASSERT_EQ(radio.control("unasked FB"), "ok");
    ASSERT_EQ(line.receiveReplies(1), "FB00007074000;");
    line.send("FA;");
    ASSERT_EQ(line.receiveReplies(1), "FA00014195000;");
    // One more than before: FA; counts, and the unasked FB sent after the raw setup did not come
    // back.
    EXPECT_TRUE(stateReaches(radio, echo ? "received=2" : "received=1")) << echo;
  }
}

TEST(RadioControl, AutoInformationReportsChangesUntilSwitchedOff) {
  RadioRun radio({"--ai", "2"});
  SerialEnd line(radio.device);
  ASSERT_EQ(radio.control("knob +100"), "ok");
  // One turn of the knob gives two reports, the frequency first and then the info reply.
  EXPECT_EQ(line.receiveReplies(2), "FA00014195100;IF00014195100     +000000000020000000;");
  line.send("AI0;AI;");
  EXPECT_EQ(line.receiveReplies(1), "AI0;");
  ASSERT_EQ(radio.control("knob +100"), "ok");
  // The knob turn was confirmed before this query goes out, so a report it caused would be ahead
  // of the FB reply.
  line.send("FB;");
  EXPECT_EQ(line.receiveReplies(1), "FB00014200000;");  // nothing came of its own accord
}

// What each family reports by itself, and what a power cycle leaves of the setting: AI1 is lost,
// AI2 kept. A reply to FB; shows where the reports stop: what came of its own accord is ahead.
TEST(RadioControl, AutoInformationReportsAsTheFamilyAndSettingDo) {
  const std::string knobbed = "IF00014195100     +000000000020000000;";
  struct Row {
    std::vector<std::string> options;
    bool powerCycle;
    std::string reported;
  };
  // The --ai option takes a setting as well as a family word, and can be given once for each in
  // either order. With "old" just the info reply is reported, with "none" nothing.
  const Row rows[] = {
      {{"--ai", "2"}, false, "FA00014195100;" + knobbed},
      {{"--ai", "2", "--ai", "old"}, false, knobbed},
      {{"--ai", "none", "--ai", "2"}, false, ""},
      {{"--ai", "2"}, true, "FA00014195100;" + knobbed},
      {{"--ai", "1"}, true, ""},
  };
  for (const Row& row : rows) {
    RadioRun radio(row.options);
    SerialEnd line(radio.device);
    if (row.powerCycle) {
      ASSERT_EQ(radio.control("power off"), "ok");
      ASSERT_EQ(radio.control("power on"), "ok");
    }
    ASSERT_EQ(radio.control("knob +100"), "ok");
    line.send("FB;");
    // Waits for the reports plus the reply to FB;: 1 when nothing is reported, 3 for FA and IF, 2
    // for IF alone. A report too many pushes the FB reply out of the part that is read, so the
    // comparison fails.
    const int replies = row.reported.empty() ? 1 : row.reported.find("FA") == 0 ? 3 : 2;
    EXPECT_EQ(line.receiveReplies(replies), row.reported + "FB00014200000;")
        << row.options.back() << (row.powerCycle ? " after a power cycle" : "");
  }
}

// Knob changes that come within --ai-interval of a report wait for it, and go out as one.
TEST(RadioControl, AutoInformationReportsAtMostEveryInterval) {
  RadioRun radio({"--ai", "2", "--ai-interval", "1500"});
  SerialEnd line(radio.device);
  ASSERT_EQ(radio.control("knob +100"), "ok");
  // The first report goes out at once and starts the interval, so the two turns that follow must
  // both fall within the next 1.5 s.
  EXPECT_EQ(line.receiveReplies(2), "FA00014195100;IF00014195100     +000000000020000000;");
  ASSERT_EQ(radio.control("knob +100"), "ok");
  ASSERT_EQ(radio.control("knob +100"), "ok");
  line.send("FB;");
  // Queries do not wait for the interval, so the FB reply overtakes the report. That report
  // carries the sum of both turns, 14195100 + 200 = 14195300.
  EXPECT_EQ(line.receiveReplies(3),
            "FB00014200000;FA00014195300;IF00014195300     +000000000020000000;");
}

// The radio's own menu switches reporting off with nothing said on the line.
TEST(RadioControl, AiControlStopsTheReports) {
  RadioRun radio({"--ai", "2"});
  SerialEnd line(radio.device);
  ASSERT_EQ(radio.control("ai 0"), "ok");
  ASSERT_EQ(radio.control("knob +100"), "ok");
  // The reply does two things: it shows the setting is off, and as the first thing on the line it
  // shows that the knob turn reported nothing.
  line.send("AI;");
  EXPECT_EQ(line.receiveReplies(1), "AI0;");
}

TEST(RadioLine, ProgramCanCloseTheLineAndConnectAgain) {
  RadioRun radio({});
  // The line is closed at the end of each round. The radio sees its only user go and must neither
  // end nor stop answering the next one.
  for (int connection = 0; connection < 3; ++connection) {
    SerialEnd line(radio.device);
    line.send("FA;");
    EXPECT_EQ(line.receive(14), "FA00014195000;") << "connection " << connection;
  }
  EXPECT_TRUE(radio.process.running());
}

TEST(RadioLink, LinkNamesTheDeviceAndGoesWhenASignalEndsTheRadio) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    TempDir dir;
    std::string link = (dir.path / "radio").string();
    RadioRun radio({"--link", link});
    ASSERT_FALSE(radio.device.empty());
    // The link must point to the very device named on standard output.
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), radio.device);
    {
      SerialEnd line(link);
      line.send("FB;");
      EXPECT_EQ(line.receive(14), "FB00014200000;");
    }
    radio.process.signal(signal);
    auto status = radio.process.waitExit(kWaitMs);
    ASSERT_TRUE(status.has_value()) << strsignal(signal);
    // The radio has to catch the signal and leave by itself with status 0; killed by it, it would
    // have had no chance to remove the link.
    EXPECT_FALSE(status->signaled) << strsignal(signal);
    EXPECT_EQ(status->code, 0) << strsignal(signal);
    // symlink_status looks at the link itself. A plain exists would follow it to the device, which
    // is gone by now, and report a link left behind as missing.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)))
        << strsignal(signal);
  }
}

TEST(RadioLink, ReplacesAStaleLinkButNothingElse) {
  TempDir dir;
  std::string stale = (dir.path / "stale").string();
  // A dangling link stands in for one that an earlier radio left behind.
  std::filesystem::create_symlink("/dev/nonexistent-radio", stale);
  {
    RadioRun radio({"--link", stale});
    EXPECT_EQ(std::filesystem::read_symlink(stale).string(), radio.device);
  }
  std::string file = (dir.path / "file").string();
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // radio starts.
  std::ofstream(file) << "keep me";
  RadioRun radio({"--link", file});
  EXPECT_EQ(radio.device, "");
  auto status = radio.process.waitExit(kWaitMs);
  ASSERT_TRUE(status.has_value());
  // Status 1, as against 2 for bad options: the option itself is valid, but the path is taken by
  // an ordinary file.
  EXPECT_EQ(status->code, 1);
  std::ifstream kept(file);
  std::string content;
  std::getline(kept, content);
  EXPECT_EQ(content, "keep me");
}

TEST(RadioLog, RecordsCommandsAndRepliesWithMonotonicTimes) {
  TempDir dir;
  std::string logPath = (dir.path / "radio.log").string();
  RadioRun radio({"--log", logPath});
  SerialEnd line(radio.device);
  for (const Exchange& e : {Exchange{"FA;", "FA00014195000;"}, Exchange{"XX;", "?;"}}) {
    line.send(e.sent);
    ASSERT_EQ(line.receiveReplies(1), e.answer);
  }
  ASSERT_EQ(radio.control("silent"), "ok");
  line.send("IF;");
  // The silenced IF; has no reply to wait for; the counter shows it has been dropped before the
  // log goes on.
  ASSERT_TRUE(stateReaches(radio, "received=3"));
  // The radio is still silent here: raw bytes go out all the same, as silence concerns the
  // commands it receives. In the log they appear escaped again, as \x00 and a doubled backslash.
  ASSERT_EQ(radio.control(R"(raw \x00\\)"), "ok");
  ASSERT_EQ(line.receive(2), std::string("\0\\", 2));
  ASSERT_EQ(radio.control("quit"), "ok");
  ASSERT_TRUE(radio.process.waitExit(kWaitMs).has_value());

  std::ifstream log(logPath);
  // Each entry must match as a whole: seconds with six decimals, a direction and the text. Entries
  // other than rx, tx and drop fail the test.
  const std::regex entry(R"(([0-9]+\.[0-9]{6}) (rx|tx|drop) (.*))");
  std::vector<std::string> seen;
  double last = 0;
  for (std::string l; std::getline(log, l);) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, entry)) << l;
    double when = std::stod(m[1]);
    // Equal times are allowed, since two entries can fall within the same microsecond.
    EXPECT_GE(when, last) << l;
    last = when;
    seen.push_back(m[2].str() + " " + m[3].str());
  }
  const std::vector<std::string> expected = {"rx FA;", "tx FA00014195000;", "rx XX;",
                                             "tx ?;",  "drop IF;",          R"(tx \x00\\)"};
  EXPECT_EQ(seen, expected);
}

TEST(RadioInput, EndOfControlInputEndsTheRadio) {
  RadioRun radio({});
  ASSERT_FALSE(radio.device.empty());
  // Closing the input is the only thing done to the radio, and it must count as an orderly end
  // with status 0, like a signal.
  radio.process.closeStdin();
  auto status = radio.process.waitExit(kWaitMs);
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(status->signaled);
  EXPECT_EQ(status->code, 0);
}

TEST(RadioInput, KeepRunsOnAfterTheEndOfControlInput) {
  RadioRun radio({"--keep"});
  SerialEnd line(radio.device);
  // Closed before the query is sent, so the answer shows that the radio outlived its control
  // input.
  radio.process.closeStdin();
  line.send("FA;");  // a radio that had ended would not answer this
  EXPECT_EQ(line.receive(14), "FA00014195000;");
  EXPECT_TRUE(radio.process.running());
  // With the control input gone "quit" can no longer be sent, so a signal ends the radio.
  radio.process.signal(SIGTERM);
  auto status = radio.process.waitExit(kWaitMs);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
}

// Reads the digits after "vfoa=" and stops at the blank that follows. Without the field it gives
// 0, which lies below the bands tested and so fails the range check there.
std::uint64_t vfoAOf(const std::string& state) {
  auto at = state.find("vfoa=");
  return at == std::string::npos ? 0 : std::stoull(state.substr(at + 5));
}

TEST(RadioSweep, TurnsVfoAUpAndDownWithoutLeavingTheBand) {
  struct Row {
    std::string start;
    std::uint64_t low, high;
  };
  // Both starts are close to an edge, 1000 Hz below the top and 200 Hz above the bottom, so that a
  // sweep which did not turn back would soon leave the band.
  const Row rows[] = {
      {"14349000", 14'000'000, 14'350'000},  // next to the top edge of 20 m
      {"7000200", 7'000'000, 7'300'000},     // next to the bottom edge of 40 m
  };
  for (const Row& row : rows) {
    RadioRun radio({"--sweep", "--vfoa", row.start});
    SerialEnd line(radio.device);
    std::uint64_t previous = std::stoull(row.start);
    int ups = 0, downs = 0;
    auto deadline = Clock::now() + std::chrono::seconds(30);
    // Goes on until five rises and five falls were seen, which takes more than one turn of
    // direction or a step back in between. The 30 s keep a sweep that moves one way or not at all
    // from hanging the test.
    while ((ups < 5 || downs < 5) && Clock::now() < deadline) {
      std::uint64_t now = vfoAOf(radio.control("state"));
      ASSERT_GE(now, row.low) << row.start;
      ASSERT_LE(now, row.high) << row.start;
      // Each comparison adds 1 or 0. An unchanged frequency counts for neither, so looking more
      // often than the sweep steps does no harm.
      ups += now > previous;
      downs += now < previous;
      previous = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GE(ups, 5) << row.start;
    EXPECT_GE(downs, 5) << row.start;
    // What the line reports is the swept VFO A, within the band.
    line.send("FA;");
    std::string reply = line.receive(14);
    ASSERT_EQ(reply.size(), 14u);
    // The frequency is the eleven digits after "FA"; the length is checked first so that they are
    // all there.
    std::uint64_t onLine = std::stoull(reply.substr(2, 11));
    EXPECT_GE(onLine, row.low);
    EXPECT_LE(onLine, row.high);
  }
}

TEST(RadioSweep, SweepCanBeSwitchedOnAndOff) {
  RadioRun radio({});
  ASSERT_EQ(radio.control("sweep on"), "ok");
  auto deadline = Clock::now() + std::chrono::seconds(10);
  // Waits for VFO A to leave its start value, for 10 s at most. If it does not move, the check
  // after the loop fails.
  while (vfoAOf(radio.control("state")) == 14'195'000 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(vfoAOf(radio.control("state")), 14'195'000u);
  ASSERT_EQ(radio.control("sweep off"), "ok");
  // Set after the sweep is switched off, to a value other than the start, so the last check tells
  // a kept frequency from one that merely never moved.
  ASSERT_EQ(radio.control("vfoa 14100000"), "ok");
  // A sweep still running would move it away again between these two looks.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(vfoAOf(radio.control("state")), 14'100'000u);
}

}  // namespace
