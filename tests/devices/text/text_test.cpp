// SPDX-License-Identifier: GPL-3.0-or-later
// Texts: cutting, joining, length, equality, number equality, and the errors of making texts.
#include "devices/text/text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>

#include "devices/text/number.h"
#include "devices/text/run_error.h"
#include "support/run_error_of.h"

// Storage for this test program, with a switch that makes every allocation fail, so that the
// behaviour of the text operations when storage runs out can be seen.
namespace {
// While this is set, gtest's own allocations throw as well, so it has to be cleared before an
// expectation runs that might build a message.
std::atomic<bool> storageExhausted{false};
}

// Replaces the global operator new for the whole program; the standard new[] forwards here, so
// arrays obey the switch too. A zero size asks malloc for one byte, because malloc(0) may return
// null and that would be thrown as a failure.
void* operator new(std::size_t size) {
  if (storageExhausted.load()) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
// Has to be replaced together with operator new, because the blocks come from malloc and must go
// back through free. It does not look at the switch, so texts can still be destroyed while storage
// is refused.
void operator delete(void* block) noexcept {
  std::free(block);
}
// The sized form, which the compiler may pick when it knows the size; free needs only the pointer.
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}

namespace dorvane {
namespace {

using testing::errorOf;

// The error that the call raises while no storage can be had.
template <typename Call>
int errorNumberWithoutStorage(Call call) {
  // The result is -1 if the call raises nothing and -2 if it raises something other than a
  // RunError, such as a std::bad_alloc that was not translated. Neither can be mistaken for an
  // expected error number.
  storageExhausted = true;
  int number = -1;
  try {
    call();
  } catch (const RunError& error) {
    number = error.number();
  } catch (...) {
    number = -2;
  }
  // Both handlers fall through to this line, and the second catches whatever the first does not,
  // so the switch is off again before the caller's expectation runs.
  storageExhausted = false;
  return number;
}

TEST(TextTest, MidTextCutsAndClips) {
  struct Case {
    const char* text;
    int start;
    int count;
    const char* expected;
  };
  // Starts count from 1: in the first row character 6 is the '1' after "FA000", and the nine
  // characters from there reach the end. A start past the end gives an empty text, and a count
  // beyond the end is clipped. With 32767 for both start and count, their sum of 65534 does not
  // fit in 16 bits, so the clipping must not depend on that sum being held in an int16_t.
  const Case cases[] = {
      {"FA00014195000;", 6, 9, "14195000;"},
      {"FA00014195000;", 6, 2, "14"},
      {"FA00014195000;", 1, 2, "FA"},
      {"FA00014195000;", 14, 1, ";"},
      {"FA00014195000;", 15, 1, ""},
      {"FA00014195000;", 3, 0, ""},
      {"AB", 3, 1, ""},
      {"AB", 2, 5, "B"},
      {"AB", 32767, 32767, ""},
      {"AB", 1, 32767, "AB"},
      {"", 1, 2, ""},
      {"", 1, 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(midText(Text(c.text), static_cast<std::int16_t>(c.start),
                      static_cast<std::int16_t>(c.count))
                  .bytes(),
              c.expected)
        << c.text << ", " << c.start << ", " << c.count;
  }
}

TEST(TextTest, MidTextRefusesNegativeCountAndStartBelowOne) {
  struct Case {
    int start;
    int count;
  };
  // One bad argument is enough: {5, -32768} starts past the end of "AB", where a valid count would
  // give an empty text, yet the negative count is still refused. {-32768, 0} shows the same for a
  // start below one with a harmless count.
  for (const auto& c : {Case{0, 1}, Case{1, -1}, Case{-1, 1}, Case{0, -1}, Case{-32768, 0},
                        Case{5, -32768}, Case{3, -1}}) {
    EXPECT_EQ(errorOf([&] {
                midText(Text("AB"), static_cast<std::int16_t>(c.start),
                        static_cast<std::int16_t>(c.count));
              }),
              5)
        << c.start << ", " << c.count;
  }
  // The call of the first row above, made again to look at the message instead of the number.
  try {
    midText(Text("AB"), 0, 1);
  } catch (const RunError& error) {
    EXPECT_STREQ(error.what(), "Illegal function call");
  }
}

TEST(TextTest, RightTextTakesTheLastCharacters) {
  struct Case {
    const char* text;
    int count;
    const char* expected;
  };
  // A count larger than the text gives the whole text, so 5 and 32767 both return "abc".
  const Case cases[] = {
      {"abc", 5, "abc"}, {"abc", 3, "abc"}, {"abc", 2, "bc"}, {"abc", 1, "c"},
      {"abc", 0, ""},    {"", 1, ""},       {"", 0, ""},      {"abc", 32767, "abc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rightText(Text(c.text), static_cast<std::int16_t>(c.count)).bytes(), c.expected)
        << c.text << ", " << c.count;
  }
  EXPECT_EQ(errorOf([] { rightText(Text("abc"), -1); }), 5);
  // An empty text has nothing to cut, but the negative count is refused all the same.
  EXPECT_EQ(errorOf([] { rightText(Text(""), -32768); }), 5);
}

TEST(TextTest, TextsCarryEveryCharacterCodeIncludingNul) {
  std::string all;
  // Puts code n at position n + 1, which is why at(1) is 0 and at(256) is 255 below. Expecting 255
  // also shows that at does not return a high byte as a negative number.
  for (int code = 0; code < 256; ++code) all += static_cast<char>(code);
  const Text text(all);
  EXPECT_EQ(textLength(text), 256);
  EXPECT_EQ(text.at(1), 0);
  EXPECT_EQ(text.at(256), 255);
  // The length is given because a string made from the bare literal would end at its first NUL and
  // be empty.
  EXPECT_EQ(midText(text, 1, 3).bytes(), std::string("\0\1\2", 3));
  EXPECT_EQ(rightText(text, 1).at(1), 255);
  EXPECT_EQ(joinText(text, Text(std::string(1, '\0'))).length(), 257u);
}

TEST(TextTest, JoinTextUpToTheLengthLimit) {
  // Already at the limit of 32767 characters: joining an empty text to it is allowed, while one
  // more character in either order raises error 5. The text of 32766 characters below takes one
  // more and lands exactly on the limit.
  const Text full(std::string(32767, 'x'));
  const Text one("y");
  EXPECT_EQ(joinText(Text("FA"), Text("00014195000;")).bytes(), "FA00014195000;");
  EXPECT_EQ(joinText(Text(""), Text("")).bytes(), "");
  EXPECT_EQ(textLength(joinText(full, Text(""))), 32767);
  EXPECT_EQ(textLength(joinText(Text(""), full)), 32767);
  EXPECT_EQ(textLength(joinText(Text(std::string(32766, 'x')), one)), 32767);
  EXPECT_EQ(errorOf([&] { joinText(full, one); }), 5);
  EXPECT_EQ(errorOf([&] { joinText(one, full); }), 5);
  EXPECT_EQ(errorOf([&] { joinText(full, full); }), 5);

  // Joining onto a text that is given up: the same result and the same limit, and a refused
  // join leaves the text as it was.
  Text reply("FA");
  // Each pass gives up reply and assigns the join back to it, so "FA" grows by twelve single
  // characters to the fourteen of the full command.
  for (char c : std::string("00014195000;"))
    reply = joinText(std::move(reply), Text(std::string(1, c)));
  EXPECT_EQ(reply.bytes(), "FA00014195000;");
  Text grown(std::string(32767, 'x'));
  // std::move is only a cast; the contents leave grown only if joinText takes them. It therefore
  // has to check the limit before it takes anything, or the length checked next would be lost.
  EXPECT_EQ(errorOf([&] { joinText(std::move(grown), one); }), 5);
  EXPECT_EQ(grown.length(), 32767u);
}

TEST(TextTest, MakingATextOverTheLimitIsRefused) {
  // The limit holds for making a text directly as well as for joining: 32767 characters pass and
  // 32768 raise error 5.
  EXPECT_EQ(Text(std::string(32767, 'a')).length(), 32767u);
  EXPECT_EQ(errorOf([] { Text(std::string(32768, 'a')); }), 5);
}

TEST(TextTest, EqualityAndLength) {
  // The members are std::string, not const char*, so that the rows with an embedded NUL keep their
  // full length. Compared as C strings, "A\0B" and "A\0C" would be equal, and so would "A\0" and
  // "A".
  struct Case {
    std::string a;
    std::string b;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true},
      {"FA", "FA", true},
      {"FA", "fa", false},
      {"FA", "FA ", false},
      {"", " ", false},
      {std::string("A\0B", 3), std::string("A\0B", 3), true},
      {std::string("A\0B", 3), std::string("A\0C", 3), false},
      {std::string("A\0", 2), "A", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(c.a) == Text(c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(textLength(Text(c.a)), static_cast<int>(c.a.size()));
  }
}

TEST(TextTest, NumberEqualityIsExact) {
  // 1.0f is exact in both widths, so widening it gives 1.0. 0.1f is not: widened, it is about
  // 0.1000000015, which differs from the double 0.1.
  const float one = 1.0f;
  const float tenth = 0.1f;
  EXPECT_TRUE(numberEquals(0.0, 0.0));
  EXPECT_TRUE(numberEquals(0.0, -0.0));
  EXPECT_TRUE(numberEquals(one, 1.0));
  EXPECT_FALSE(numberEquals(0.0, 1.0));
  EXPECT_FALSE(numberEquals(tenth, 0.1));  // the single is widened exactly, not rounded back
  // nextafter gives the closest double above 1.0, so even the smallest possible difference counts
  // as unequal.
  EXPECT_FALSE(numberEquals(1.0, std::nextafter(1.0, 2.0)));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(numberEquals(nan, nan));
}

TEST(TextTest, RunningOutOfStorageRaisesOutOfStringSpace) {
  // Long enough that no copy fits inside the text itself.
  const Text long1(std::string(1000, 'a'));
  // Both texts are made before the switch is thrown, so the failures below come from the
  // operations and not from preparing their arguments.
  const Text long2(std::string(1000, 'b'));
  EXPECT_EQ(errorNumberWithoutStorage([&] { joinText(long1, long2); }), 14);
  EXPECT_EQ(errorNumberWithoutStorage([&] { midText(long1, 1, 500); }), 14);
  EXPECT_EQ(errorNumberWithoutStorage([&] { rightText(long1, 500); }), 14);
  // The count exceeds the length, so the result is the whole text; that copy needs storage too and
  // must fail in the same way.
  EXPECT_EQ(errorNumberWithoutStorage([&] { rightText(long1, 2000); }), 14);
  EXPECT_EQ(errorNumberWithoutStorage([&] { Text copy(long1); }), 14);
  EXPECT_EQ(errorNumberWithoutStorage([&] { Text(std::string_view(long1.view())); }), 14);
  Text growing(std::string(1000, 'c'));
  // Giving up growing does not avoid the allocation here, and the failed join must leave its 1000
  // characters in place, which the next line checks once storage is back.
  EXPECT_EQ(errorNumberWithoutStorage([&] { joinText(std::move(growing), long2); }), 14);
  EXPECT_EQ(growing.view(), std::string(1000, 'c'));
  // The texts are intact and usable once storage is back.
  EXPECT_EQ(textLength(joinText(long1, long2)), 2000);
  // The helper returns only the number, so the switch is worked by hand here to reach the message.
  // The handler clears it before its expectation, and the line after the handler clears it if
  // nothing was raised.
  try {
    storageExhausted = true;
    joinText(long1, long2);
  } catch (const RunError& error) {
    storageExhausted = false;
    EXPECT_STREQ(error.what(), "Out of string space");
  }
  storageExhausted = false;
}

TEST(RunErrorTest, EveryNumberCarriesItsMessage) {
  struct Case {
    int number;
    const char* message;
  };
  const Case cases[] = {
      {5, "Illegal function call"},
      {6, "Overflow"},
      {7, "Out of memory"},
      {13, "Type mismatch"},
      {14, "Out of string space"},
      {24, "Device timeout"},
      {55, "File already open"},
      {57, "Device I/O error"},
      {64, "Bad file name"},
      {68, "Device unavailable"},
      {69, "Communication-buffer overflow"},
  };
  for (const auto& c : cases) {
    const RunError error(static_cast<std::uint16_t>(c.number));
    EXPECT_EQ(error.number(), c.number);
    EXPECT_STREQ(error.what(), c.message) << c.number;
    EXPECT_EQ(error.message(), c.message) << c.number;
  }
}

}  // namespace
}  // namespace dorvane
