// SPDX-License-Identifier: GPL-3.0-or-later
// The line's faults in process: set through the control words, seen in the replies.
#include "line_faults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control.h"
#include "radio_state.h"

namespace {

// The control lines of a row go in first, then its commands run one by one against the same state
// and faults. The replies are joined without separators, so a missing or extra byte shows.
TEST(LineFaults, EachFaultReachesTheRepliesItNames) {
  struct Row {
    std::vector<std::string> control;
    std::vector<std::string> commands;
    std::string replies;
    // The default is the starting value, so a refused "FB00001000000;" must leave it standing.
    std::uint64_t vfoB = 14'200'000;  // after the commands
    int powerCycles = 0;
  };
  // Positions count from 1 within the reply: "garble IF 31 %" replaces the 31st character, "garble
  // FA 14 xy" overwrites the ";" and runs on past it, and 99 puts its text at the end. Noise goes
  // ahead and is not counted. A cut counts across a doubled reply, so 20 leaves the 14 characters
  // of the first copy and 6 of the second. A cut at 99 finds nothing to cut, and the power stays
  // on.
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
      {{"garble IF 31 %"},
       {"FA;", "IF;", "IF;"},
       "FA00014195000;IF00014195000     +00000000002%000000;"
       "IF00014195000     +000000000020000000;"},
      {{"garble FA 14 xy", "garble FA 99 z"}, {"FA;", "FA;"}, "FA00014195000xyFA00014195000;z"},
      {{"garble FB 1 \\x00", "noise FB !"}, {"FB;"}, std::string("!\0B00014200000;", 15)},
      {{"twice FA 1"}, {"FA;", "FA;"}, "FA00014195000;FA00014195000;FA00014195000;"},
      {{"twice any", "noise FB !"},
       {"FB;", "FA00001000000;", "ID;"},
       "!FB00014200000;!FB00014200000;ID009;ID009;"},
      {{"twice any", "twice off"}, {"FB;"}, "FB00014200000;"},
      {{"cut FA 7"}, {"FB00001000000;", "FA;", "FA;"}, "FA00014FA00014195000;", 1'000'000, 1},
      {{"cut FA 99"}, {"FA;", "FA;"}, "FA00014195000;FA00014195000;"},
      {{"twice FB 1", "cut FB 20"}, {"FB;"}, "FB00014200000;FB0001", 14'200'000, 1},
  };
  for (const Row& row : rows) {
    radio::RadioState state;
    radio::LineFaults faults;
    for (const std::string& line : row.control) {
      // Stops the test at a rejected control line, since the replies would then be judged without
      // the fault they need.
      ASSERT_EQ(radio::runControl(line, state, faults).answer, "ok") << line;
    }
    std::string replies;
    int powerCycles = 0;
    for (const std::string& command : row.commands) {
      // Faults with a count are used up from call to call, so the order of the commands matters.
      radio::Response response = radio::respond(state, faults, command);
      replies += response.bytes;
      powerCycles += response.powerCycle ? 1 : 0;
    }
    EXPECT_EQ(powerCycles, row.powerCycles) << ::testing::PrintToString(row.control);
    EXPECT_EQ(replies, row.replies) << ::testing::PrintToString(row.control);
    EXPECT_EQ(state.vfoB, row.vfoB) << ::testing::PrintToString(row.control);
  }
}

}  // namespace
