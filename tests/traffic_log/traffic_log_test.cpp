// SPDX-License-Identifier: GPL-3.0-or-later
// TrafficLog: the form of its lines, appending to what the file holds, and a file that stops
// taking lines.
#include "traffic_log/traffic_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "support/test_files.h"

namespace dorvane {
namespace {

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

TEST(TrafficLogTest, LinesAreAppendedInOrderWithWhoAskedForAGuestsCommands) {
  testing::TempDir dir;
  const std::string path = dir.path() + "/cat.log";
  // The temporary stream closes at the end of this statement, so its line is in the file before
  // the log opens it.
  std::ofstream(path) << "earlier run\n";
  {
    TrafficLog log(path);
    log.textSentFor("IF;", "");
    log.textSentFor("FA00014100000;", "rigctl client 2");
    log.textReceived("IF00014195000     000000000020000000;");
    log.close();
    EXPECT_EQ(log.failure(), "");
  }
  // The times vary, hence a pattern. Blanks in the guest's name become hyphens, which keeps the
  // direction one word.
  const std::regex expected(
      "earlier run\n"
      "[0-9]+ to-radio IF;\n"
      "[0-9]+ to-radio:rigctl-client-2 FA00014100000;\n"
      "[0-9]+ from-radio IF00014195000     000000000020000000;\n");
  const std::string text = testing::readFile(path);
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST(TrafficLogTest, AFullFileStopsTheLogAndSaysSoOnce) {
  TrafficLog log("/dev/full");
  // The device opens normally but refuses each write for lack of space, so all 100 lines count as
  // not logged.
  for (int i = 0; i < 100; ++i) log.textSentFor("FA;", "");
  log.close();
  EXPECT_EQ(log.failure(), "No space left on device after 0 lines; 100 not logged");
  log.textReceived("FA00014195000;");  // after close: nothing, and no writer to reach
}

TEST(TrafficLogTest, AFileThatCannotBeOpenedIsRefusedAtOnce) {
  EXPECT_THROW(TrafficLog("/nonexistent/cat.log"), std::system_error);
}

}  // namespace
}  // namespace dorvane
