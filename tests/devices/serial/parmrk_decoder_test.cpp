// SPDX-License-Identifier: GPL-3.0-or-later
// ParmrkDecoder: in-band error marks, whole and split across reads.
#include "devices/serial/parmrk_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dorvane {
namespace {

// One row of the table. The reads go in order to a single decoder, so a row that cuts a mark in
// two tests what the decoder remembers between calls. The flag in an expected character is true
// for a damaged character and for a break.
struct Case {
  const char* name;
  std::vector<std::string> reads;  // the raw bytes, as successive reads deliver them
  std::vector<ReceivedChar> expected;
};

// Takes ints because 0377 would be a narrowing error in a list of signed chars, and builds the
// string byte by byte so that zero bytes count: bytes({0377, 0}) has size 2.
std::string bytes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s.push_back(static_cast<char>(c));
  return s;
}

std::vector<ReceivedChar> decodeAll(const std::vector<std::string>& reads, bool& midMark) {
  ParmrkDecoder decoder;
  std::vector<ReceivedChar> out;
  for (const std::string& r : reads) {
    decoder.decode(reinterpret_cast<const unsigned char*>(r.data()), r.size(), out);
  }
  midMark = decoder.midMark();
  return out;
}

TEST(ParmrkDecoderTest, DecodesMarksWholeAndSplit) {
  const std::vector<Case> cases = {
      {"plain bytes pass",
       {bytes({'F', 'A', 0, 26, 254, ';'})},
       {{'F', false}, {'A', false}, {0, false}, {26, false}, {254, false}, {';', false}}},
      {"doubled 0377 is a data byte 255", {bytes({0377, 0377})}, {{255, false}}},
      {"0377 0 c is c damaged",
       {bytes({'A', 0377, 0, 'B', 'C'})},
       {{'A', false}, {'B', true}, {'C', false}}},
      {"0377 0 0 is a break", {bytes({0377, 0, 0})}, {{0, true}}},
      {"damaged 0377", {bytes({0377, 0, 0377})}, {{255, true}}},
      {"data 255 split after the first byte",
       {bytes({'x', 0377}), bytes({0377, 'y'})},
       {{'x', false}, {255, false}, {'y', false}}},
      {"damage mark split after 0377", {bytes({0377}), bytes({0, 'Q'})}, {{'Q', true}}},
      {"damage mark split before c", {bytes({0377, 0}), bytes({'Q'})}, {{'Q', true}}},
      {"break split in three", {bytes({0377}), bytes({0}), bytes({0})}, {{0, true}}},
      {"0377 then another byte is two plain bytes",
       {bytes({0377, 'Z'})},
       {{255, false}, {'Z', false}}},
      {"empty reads change nothing", {"", bytes({0377}), "", bytes({0377})}, {{255, false}}},
  };
  for (const Case& c : cases) {
    // Starts at the wrong answer, so the check below passes only if decodeAll has stored false.
    bool midMark = true;
    EXPECT_EQ(decodeAll(c.reads, midMark), c.expected) << c.name;
    EXPECT_FALSE(midMark) << c.name;
  }
}

TEST(ParmrkDecoderTest, HoldsBackAnUnfinishedMark) {
  // The mark stops after 0377, after 0377 0, and after the same two bytes in separate reads.
  const std::vector<std::vector<std::string>> unfinished = {
      {bytes({'A', 0377})}, {bytes({'A', 0377, 0})}, {bytes({0377}), bytes({0})}};
  for (const auto& reads : unfinished) {
    bool midMark = false;
    const auto out = decodeAll(reads, midMark);
    EXPECT_TRUE(midMark);
    // At most the 'A' before the mark may come out. A held-back 0377 or 0 delivered as data would
    // fail here or in the comparison below.
    EXPECT_LE(out.size(), 1u);
    for (const ReceivedChar& c : out) EXPECT_EQ(c, (ReceivedChar{'A', false}));
  }
}

}  // namespace
}  // namespace dorvane
