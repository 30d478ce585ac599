// SPDX-License-Identifier: GPL-3.0-or-later
// infoReply: the radio's IF reply, held against the testing library's own builder and read back
// through the field positions.
#include "kenwood/info_reply.h"

#include <gtest/gtest.h>

#include <vector>

#include "kenwood/replies.h"
#include "support/replies.h"

namespace dorvane::kenwood {
namespace {

TEST(KenwoodInfoReply, FieldsLandInTheirPlaces) {
  const std::vector<InfoFields> rows = {
      {14'195'000, 0, false, '2', '0', false},  {7'040'000, 0, true, '3', '1', true},
      {144'200'000, 0, false, '9', '2', false}, {kMaxFrequency, 0, true, '1', '0', true},
      {0, 0, false, '7', '1', false},
  };
  for (const InfoFields& f : rows) {
    const std::string reply = infoReply(f);
    // Comparing with a separately written builder checks the whole reply; the lines after it read
    // the fields back through the positions the program itself uses, so writer and reader must
    // agree. The '?' is what characterAt gives for a position outside the reply, so a missing
    // field cannot match.
    EXPECT_EQ(reply, testing::infoReply(f.frequency, f.function, f.split ? '1' : '0', f.mode,
                                        f.transmitting ? '1' : '0'));
    EXPECT_TRUE(wellFormedInfoReply(reply)) << reply;
    EXPECT_EQ(readFrequency(frequencyField(reply)), f.frequency) << reply;
    EXPECT_EQ(characterAt(reply, kFunctionAt, '?'), f.function) << reply;
    EXPECT_EQ(characterAt(reply, kModeAt, '?'), f.mode) << reply;
  }
}

// Characters are counted from 1 but substr counts from 0, hence 25 for character 26. Channel 5 is
// padded to "005", which keeps the fields behind it in place.
TEST(KenwoodInfoReply, TheMemoryChannelIsCharacters26To28) {
  InfoFields fields;
  fields.memoryChannel = 107;
  EXPECT_EQ(infoReply(fields).substr(25, 3), "107");
  fields.memoryChannel = 5;
  EXPECT_EQ(infoReply(fields).substr(25, 3), "005");
}

}  // namespace
}  // namespace dorvane::kenwood
