// SPDX-License-Identifier: GPL-3.0-or-later
// The command framer in process: where commands begin and end in the received bytes.
#include "command_framer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> frame(const std::string& bytes) {
  radio::CommandFramer framer;
  std::vector<std::string> commands;
  for (char c : bytes) {
    if (auto command = framer.take(static_cast<unsigned char>(c))) commands.push_back(*command);
  }
  return commands;
}

TEST(CommandFramer, CutsCommandsAtTheSemicolonAndSkipsWhatStandsBetween) {
  struct Row {
    std::string bytes;
    std::vector<std::string> commands;
  };
  const std::string longest(radio::CommandFramer::kMaxCommand, 'Z');
  const Row rows[] = {
      {"FA;", {"FA;"}},
      {"FA;FB;IF;", {"FA;", "FB;", "IF;"}},
      {"\r\n FA;\r\n\t", {"FA;"}},
      {std::string("\0\x1b\x7f", 3) + "FB;", {"FB;"}},
      {"F A;", {"F A;"}},  // blanks inside a command belong to it
      {std::string("FA\0;", 4), {std::string("FA\0;", 4)}},
      {";;", {";", ";"}},
      {"FA00014", {}},                               // not ended: nothing yet
      {longest + "QQ;FA;", {longest + ";", "FA;"}},  // overlong: cut, still ended by its ";"
  };
  for (const Row& row : rows) {
    EXPECT_EQ(frame(row.bytes), row.commands) << ::testing::PrintToString(row.bytes);
  }
}

TEST(CommandFramer, KnowsWhenACommandHasBegun) {
  radio::CommandFramer framer;
  framer.take(' ');
  EXPECT_FALSE(framer.inCommand());
  framer.take('F');
  EXPECT_TRUE(framer.inCommand());
  framer.take('A');
  EXPECT_TRUE(framer.take(';').has_value());
  EXPECT_FALSE(framer.inCommand());
}

}  // namespace
