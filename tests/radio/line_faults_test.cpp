// Refusals and noise in process: set through the control words, seen in the replies.
#include "line_faults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control.h"
#include "radio_state.h"

namespace {

TEST(LineFaults, RefusalsAndNoiseReachTheRepliesTheyName) {
  struct Row {
    std::vector<std::string> control;
    std::vector<std::string> commands;
    std::string replies;
    std::uint64_t vfoB = 14'200'000;  // after the commands
  };
  const Row rows[] = {
      {{"refuse FA 1"}, {"FA;", "FA;"}, "?;FA00014195000;"},
      {{"refuse FB 2"},
       {"FA;", "FB;", "FB00001000000;", "FB;"},
       "FA00014195000;?;?;FB00014200000;"},
      {{"refuse any"}, {"ID;", "FB00001000000;", "AI;", "XX;"}, "?;?;?;?;"},
      {{"refuse FB", "refuse off"}, {"FB;"}, "FB00014200000;"},
      {{"refuse FA 1", "refuse any 1"}, {"FA;", "FB;", "FB;"}, "?;?;FB00014200000;"},
      {{"refuse any 1", "refuse FA 1"}, {"FA;", "FA;", "FA;"}, "?;?;FA00014195000;"},
      {{"refuse FB"}, {"FB00001000000;", "FA;"}, "?;FA00014195000;"},
      {{R"(noise FA \x00)"},
       {"FB;", "FA;", "FA;"},
       std::string("FB00014200000;\0FA00014195000;FA00014195000;", 43)},
      {{"noise any ab", "noise any cd"},
       {"FA;", "FB;", "FA;"},
       "abFA00014195000;cdFB00014200000;FA00014195000;"},
      {{"noise FB x"}, {"FB00001000000;", "FB;"}, "xFB00001000000;", 1'000'000},
      {{"noise FB !", "refuse FB 1"}, {"FB;", "FB;"}, "!?;FB00014200000;"},
      {{"noise any \\r\\n"}, {"FR1;", "XX;"}, "\r\n?;"},
  };
  for (const Row& row : rows) {
    radio::RadioState state;
    radio::LineFaults faults;
    for (const std::string& line : row.control) {
      ASSERT_EQ(radio::runControl(line, state, faults).answer, "ok") << line;
    }
    std::string replies;
    for (const std::string& command : row.commands) {
      replies += radio::respond(state, faults, command);
    }
    EXPECT_EQ(replies, row.replies) << ::testing::PrintToString(row.control);
    EXPECT_EQ(state.vfoB, row.vfoB) << ::testing::PrintToString(row.control);
  }
}

}  // namespace
