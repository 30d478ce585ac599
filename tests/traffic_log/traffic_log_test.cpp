// SPDX-License-Identifier: GPL-3.0-or-later
// TrafficLog: the form of its lines and the times from its owner's clock, appending to what the
// file holds, what it refuses to open, a FIFO with no reader or one that stops reading, and a
// file that stops taking lines: whole lines only, and the rest counted.
#include "traffic_log/traffic_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "support/fake_serial_port.h"
#include "support/gtest/tmux_session.h"
#include "support/pty_pair.h"
#include "support/test_files.h"

namespace dorvane {
namespace {

using namespace std::chrono_literals;
using testing::FakeTickClock;

// The form of a line is checked on the static formatter with a fixed time; the other tests write
// through a log to a real path. There close comes before the file or the failure text is read, so
// that pending lines are settled. In the escaped row the length 8 is given because the text holds
// a NUL.
TEST(TrafficLogTest, ALineHoldsTheTimeTheDirectionAndTheBytesEscaped) {
  const struct {
    std::string_view text;
    const char* line;
  } rows[] = {
      {"FA;", "12 to-radio FA;\n"},
      {"FA00014195000;", "12 to-radio FA00014195000;\n"},
      {std::string_view("\r\nF\0A\x7f\xff;", 8), "12 to-radio \\x0D\\x0AF\\x00A\\x7F\\xFF;\n"},
      {"a\\b c", "12 to-radio a\\\\b c\n"},
      {"", "12 to-radio \n"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(TrafficLog::line(12, "to-radio", row.text), row.line);
  }
}

// A text too long for one line of the bound is cut between its bytes, never inside a \xNN, and
// every piece carries the time and the direction.
TEST(TrafficLogTest, ATextLongerThanALineMayBeIsCutIntoWholeLines) {
  const std::string text = std::string(3000, '\xff') + "FA00014195000;" + std::string(900, '\\');
  for (const std::size_t bound : {std::size_t{PIPE_BUF}, std::size_t{64}, std::size_t{25}}) {
    SCOPED_TRACE(bound);
    const std::vector<std::string> lines = TrafficLog::lines(4711, "from-radio", text, bound);
    EXPECT_GT(lines.size(), 1u);
    std::string joined;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), bound);
      ASSERT_EQ(line.rfind("4711 from-radio ", 0), 0u) << line;
      ASSERT_EQ(line.back(), '\n');
      const std::string body = line.substr(16, line.size() - 17);
      EXPECT_TRUE(std::regex_match(body, std::regex("((\\\\xFF)|(\\\\\\\\)|[A-Z0-9;])+"))) << body;
      joined += body;
    }
    EXPECT_EQ(joined + "\n", TrafficLog::line(4711, "from-radio", text).substr(16));
  }
  EXPECT_EQ(TrafficLog::lines(1, "to-radio", "FA;", 16),
            std::vector<std::string>{"1 to-radio FA;\n"});
}

TEST(TrafficLogTest, LinesAreAppendedInOrderTimedByTheOwnersClock) {
  testing::TempDir dir;
  FakeTickClock clock;
  const std::string path = dir.path() + "/cat.log";
  std::ofstream(path) << "earlier run\n";
  {
    TrafficLog log(path, clock);
    clock.sleepsWaitForTime(true);  // close() waits for the writer, not for the time
    log.textSentFor("IF;", "");
    clock.advance(1234ms);
    log.textSentFor("FA00014100000;", "rigctl client 2");
    clock.advance(65s);
    log.textReceived("IF00014195000     000000000020000000;");
    log.close();
    EXPECT_EQ(log.failure(), "");
  }
  EXPECT_EQ(testing::readFile(path),
            "earlier run\n"
            "0 to-radio IF;\n"
            "1234 to-radio:rigctl-client-2 FA00014100000;\n"
            "66234 from-radio IF00014195000     000000000020000000;\n");
}

// Only a regular file or a FIFO; anything else is refused, naming what it is, before it is opened.
TEST(TrafficLogTest, WhatIsNotAFileOrAFifoIsRefusedNamingWhatItIs) {
  testing::TempDir dir;
  FakeTickClock clock;
  testing::PtyPair radio;
  testing::PtyPair other;
  const std::string link = dir.path() + "/radio";
  ASSERT_EQ(symlink(radio.slavePath().c_str(), link.c_str()), 0);
  const std::string socketPath = dir.path() + "/socket";
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const struct {
    std::string path;
    std::string what;
  } rows[] = {
      {radio.slavePath(), "the radio's serial device"},
      {link, "the radio's serial device"},
      {other.slavePath(), "a terminal"},
      {"/dev/tty", "a terminal"},
      {"/dev/ptmx", "a terminal"},
      {"/dev/null", "a device"},
      {dir.path(), "a directory"},
      {socketPath, "a socket"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    try {
      TrafficLog log(row.path, clock, link);
      ADD_FAILURE() << "taken";
    } catch (const LogRefused& refused) {
      EXPECT_EQ(std::string(refused.what()),
                "the log " + row.path + " is " + row.what + ", not a file or a FIFO");
    }
  }
  close(listener);
  // Nothing was written to the radio's device.
  EXPECT_EQ(radio.readMaster(1, 50), "");
  try {
    TrafficLog log(dir.path() + "/none/cat.log", clock);
    ADD_FAILURE() << "taken";
  } catch (const LogRefused& refused) {
    EXPECT_EQ(std::string(refused.what()),
              "cannot open the log " + dir.path() + "/none/cat.log: No such file or directory");
  }
}

TEST(TrafficLogTest, AFifoThatNoProgramReadsIsWaitedForOneSecondThenRefused) {
  testing::TempDir dir;
  FakeTickClock clock;
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto before = clock.now();
  try {
    TrafficLog log(fifo, clock);
    ADD_FAILURE() << "taken";
  } catch (const LogRefused& refused) {
    EXPECT_EQ(std::string(refused.what()),
              "the log " + fifo + " is a FIFO that no program opened for reading within 1 s");
  }
  EXPECT_EQ(clock.now() - before, 1s);

  // A reader that comes within the second is waited for, and gets the lines.
  clock.sleepsWaitForTime(true);
  auto opening =
      std::async(std::launch::async, [&] { return std::make_unique<TrafficLog>(fifo, clock); });
  ASSERT_TRUE(testing::waitUntil([&] { return clock.sleeping(); }));
  clock.advance(900ms);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  clock.advance(80ms);
  ASSERT_EQ(opening.wait_for(10s), std::future_status::ready);
  {
    const std::unique_ptr<TrafficLog> log = opening.get();
    log->textSentFor("FA;", "");
    log->close();
    EXPECT_EQ(log->failure(), "");
  }
  char bytes[64];
  const ssize_t n = read(reader, bytes, sizeof bytes);
  // The times count from the open: it ends at the look after the reader came, at 900 ms or at
  // 980 ms on the clock, whichever look the opening thread makes first.
  const std::string line(bytes, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
  EXPECT_TRUE(line == "0 to-radio FA;\n" || line == "80 to-radio FA;\n") << line;
  close(reader);
}

// A log on a pipe given by its descriptor, as a shell's process substitution gives one; the log
// holds the only descriptor of its write end.
class TrafficLogOnAPipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds_), 0);
    log = std::make_unique<TrafficLog>("/dev/fd/" + std::to_string(fds_[1]), clock);
    clock.sleepsWaitForTime(true);  // close() waits for the writer, not for the time
    ::close(fds_[1]);
  }
  void TearDown() override { closeReader(); }
  std::string readAll() { return testing::readFile("/dev/fd/" + std::to_string(fds_[0])); }
  void closeReader() {
    if (fds_[0] >= 0) ::close(fds_[0]);
    fds_[0] = -1;
  }

  FakeTickClock clock;
  std::unique_ptr<TrafficLog> log;

 private:
  int fds_[2] = {-1, -1};
};

TEST_F(TrafficLogOnAPipeTest, APipeIsTakenAsAFifoIs) {
  log->textReceived("FA00014195000;");
  log->close();
  EXPECT_EQ(log->failure(), "");
  EXPECT_EQ(readAll(), "0 from-radio FA00014195000;\n");
}

// A reader that goes away stops the log, which says so once; the process lives on.
TEST_F(TrafficLogOnAPipeTest, AReaderThatGoesAwayStopsTheLogAndSaysSo) {
  closeReader();
  for (int i = 0; i < 3; ++i) log->textReceived("FA00014195000;");
  log->close();
  EXPECT_EQ(log->failure(), "Broken pipe after 0 lines; 3 not logged");
}

// A reader that stops reading holds neither the tracker nor the end: close() gives up after one
// second on the clock, and what did not go is counted. The reader finds only whole lines.
TEST(TrafficLogTest, AFifoWhoseReaderStopsHoldsTheEndForOneSecondAtMost) {
  testing::TempDir dir;
  FakeTickClock clock;
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_GT(fcntl(reader, F_SETPIPE_SZ, 4096), 0);
  constexpr int kTexts = 2000;
  const std::string text = "IF00014195000     +000000000020000000;";
  TrafficLog log(fifo, clock);
  for (int i = 0; i < kTexts; ++i) log.textReceived(text);
  // The pipe fills and the writer waits for room.
  int inPipe = 0;
  ASSERT_TRUE(testing::waitUntil([&] {
    return ioctl(reader, FIONREAD, &inPipe) == 0 && inPipe > 4096 - 60;
  })) << inPipe;
  clock.sleepsWaitForTime(true);
  auto closing = std::async(std::launch::async, [&] { log.close(); });
  ASSERT_TRUE(testing::waitUntil([&] { return clock.sleeping(); }));
  clock.advance(999ms);
  EXPECT_EQ(closing.wait_for(100ms), std::future_status::timeout) << "close() did not wait";
  clock.advance(1ms);
  ASSERT_EQ(closing.wait_for(10s), std::future_status::ready) << "close() waited past 1 s";

  std::string got;
  char bytes[8192];
  for (ssize_t n; (n = read(reader, bytes, sizeof bytes)) > 0;) got.append(bytes, n);
  close(reader);
  std::istringstream lines(got);
  int whole = 0;
  for (std::string line; std::getline(lines, line); ++whole) {
    ASSERT_EQ(line, "0 from-radio " + text);
  }
  EXPECT_EQ(got.back(), '\n');
  const int left = kTexts - whole;
  EXPECT_GT(left, 0);
  EXPECT_EQ(log.failure(), "the file fell behind; " + std::to_string(left) + " lines not logged (" +
                               std::to_string(left) + " still waiting after 1 s at the end)");
}

// A file that takes part of a burst (a full disk, here the file size limit) keeps its whole lines
// and loses the part of the line it took; the rest is counted.
TEST(TrafficLogTest, AFileThatStopsTakingLinesKeepsOnlyWholeLines) {
  testing::TempDir dir;
  FakeTickClock clock;
  const std::string path = dir.path() + "/cat.log";
  const std::string line = "0 to-radio FA00014195000;\n";  // 26 bytes
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &before);
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  rlimit small = limit;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string failure;
  {
    TrafficLog log(path, clock);
    clock.sleepsWaitForTime(true);
    for (int i = 0; i < 100; ++i) log.textSentFor("FA00014195000;", "");
    log.close();
    failure = log.failure();
  }
  setrlimit(RLIMIT_FSIZE, &limit);
  sigaction(SIGXFSZ, &before, nullptr);
  std::string expected;
  for (int i = 0; i < 38; ++i) expected += line;  // 988 bytes
  EXPECT_EQ(testing::readFile(path), expected);
  EXPECT_EQ(failure, "File too large after 38 lines; 62 not logged");
}

}  // namespace
}  // namespace dorvane
