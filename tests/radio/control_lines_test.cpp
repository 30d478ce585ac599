// SPDX-License-Identifier: GPL-3.0-or-later
// Control-line splitting in process: lines however the reads cut them.
#include "control_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> linesOf(const std::vector<std::string>& reads, std::string& rest) {
  radio::ControlLines lines;
  std::vector<std::string> got;
  for (const std::string& bytes : reads) {
    lines.append(bytes);
    while (auto line = lines.next()) got.push_back(*line);
  }
  rest = lines.takeRest();
  return got;
}

TEST(ControlLines, LinesComeWholeHoweverTheReadsCutThem) {
  struct Row {
    std::vector<std::string> reads;
    std::vector<std::string> lines;
    std::string rest;
  };
  const Row rows[] = {
      {{"state\n"}, {"state"}, ""},
      {{"vfoa 1", "4000000\nkn", "ob +5\n"}, {"vfoa 14000000", "knob +5"}, ""},
      {{"a\nb\n\nc"}, {"a", "b", ""}, "c"},
      {{"raw \\r\r\n"}, {"raw \\r\r"}, ""},  // a CR before the line end stays for the reader
      {{"quit"}, {}, "quit"},
      {{}, {}, ""},
  };
  for (const Row& row : rows) {
    std::string rest;
    EXPECT_EQ(linesOf(row.reads, rest), row.lines) << ::testing::PrintToString(row.reads);
    EXPECT_EQ(rest, row.rest) << ::testing::PrintToString(row.reads);
  }
}

}  // namespace
