// SPDX-License-Identifier: GPL-3.0-or-later
// ByteRing: bytes come out in the order they went in, across the wrap of the storage.
#include "devices/serial/byte_ring.h"

#include <gtest/gtest.h>

#include <string>

namespace dorvane {
namespace {

TEST(ByteRingTest, KeepsTheOrderAcrossTheWrapAndHoldsExactlyItsCapacity) {
  ByteRing ring;
  ring.reserve(5);
  EXPECT_TRUE(ring.empty());
  std::string out;
  unsigned char next = 0;
  // Two in, one out, over and over: the head and the tail go round the storage several times.
  for (int round = 0; round < 12; ++round) {
    for (int i = 0; i < 2 && !ring.full(); ++i) ring.push(next++);
    out.push_back(static_cast<char>(ring.pop()));
  }
  while (!ring.empty()) out.push_back(static_cast<char>(ring.pop()));
  std::string expected;
  for (unsigned char c = 0; c < next; ++c) expected.push_back(static_cast<char>(c));
  EXPECT_EQ(out, expected);
  EXPECT_GT(next, 10) << "the ring never wrapped";

  // Full at exactly its capacity, wherever its head stands.
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(ring.full());
    ring.push(static_cast<unsigned char>('a' + i));
  }
  EXPECT_TRUE(ring.full());
  EXPECT_EQ(ring.size(), 5u);
  EXPECT_EQ(ring.pop(), 'a');
  ring.clear();
  EXPECT_TRUE(ring.empty());
  ring.push('z');
  EXPECT_EQ(ring.pop(), 'z');
}

}  // namespace
}  // namespace dorvane
