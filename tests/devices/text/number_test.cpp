// SPDX-License-Identifier: GPL-3.0-or-later
// readNumber, numberText and tableIndex: their reading and writing rules, limits and errors.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "devices/text/run_error.h"
#include "devices/text/number.h"
#include "support/run_error_of.h"

namespace dorvane {
namespace {

using testing::errorOf;

// Makes a tested text fit for a failure message: bytes outside printable ASCII become escapes, and
// the result is cut to 60 characters. Only messages use it; readNumber gets the raw text.
std::string printable(const std::string& text) {
  std::string out;
  // The loop variable is unsigned so that bytes from 128 up stay positive where char is signed;
  // otherwise to_string would print them as negative numbers.
  for (unsigned char c : text) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      out += "\\x" + std::to_string(c);
    }
  }
  // The length is measured after escaping, so a few unprintable bytes use up the 60 characters
  // sooner. The case with 300 leading blanks is one that gets cut.
  return out.size() > 60 ? out.substr(0, 60) + "..." : out;
}

struct ReadCase {
  std::string text;
  double expected;
};

// Runs each text through readNumber and requires that no error is raised and that the value is
// exactly equal. A failing case doesn't stop the ones after it.
void expectReads(const std::vector<ReadCase>& cases) {
  for (const auto& c : cases) {
    double got = 0;
    const int error = errorOf([&] { got = readNumber(Text(c.text)); });
    // errorOf gives -1 when the call raises nothing. The value is compared only then, since after
    // an error got still holds its initial 0.
    EXPECT_EQ(error, -1) << '"' << printable(c.text) << '"';
    // Exact comparison: every expected value is the nearest double to its decimal text.
    if (error == -1) {
      EXPECT_EQ(got, c.expected) << '"' << printable(c.text) << '"';
    }
  }
}

// Reading stops at the first character that can't continue the number, and what was read so far
// counts: "1.2.3" gives 1.2 and "1E2.5" gives 100. With no digits read the result is 0, not an
// error, as for "--5". An exponent letter without digits after it adds nothing, so "12E" is 12.
TEST(ReadNumberTest, ReadsTheLeadingDecimalNumber) {
  expectReads({
      {"14195000;", 14195000},
      {"07040000;", 7040000},
      {"", 0},
      {";", 0},
      {" -12", -12},
      {"1 2", 12},
      {"1.5E3", 1500},
      {"2d2", 200},
      {"12E", 12},
      {"1.2.3", 1.2},
      {"--5", 0},
      {"5%", 5},
      {"-", 0},
      {"E5", 0},
      {"-E5", 0},
      {"+5", 5},
      {"+-5", 0},
      {"5-3", 5},
      {"5+3", 5},
      {".5", 0.5},
      {"-.5", -0.5},
      {"5.", 5},
      {".", 0},
      {"00012", 12},
      {"0.000125", 0.000125},
      {"1e-2", 0.01},
      {"1D-2", 0.01},
      {"1E+", 1},
      {"1E-", 1},
      {"1.5e", 1.5},
      {"1EE5", 1},
      {"1E2.5", 100},
      {"1E0005", 100000},
      {"12abc", 12},
      {"0x1F", 0},
  });
}

// Blanks may stand between any two parts of a decimal number: "- 1 . 5 e + 2" reads as -1.5E+2,
// which is -150. After a prefix such as "&H" a blank ends the number instead, so "&H 1" has no
// digits and gives 0.
TEST(ReadNumberTest, IgnoresBlanksAsDescribed) {
  expectReads({
      {"\t\n  7", 7},
      {"\r5", 5},  // a carriage return is skipped once the number has begun
      {"1\r2", 12},
      {"1\t2\n3", 123},
      {"- 1 . 5 e + 2", -150},
      {"1e 2", 100},
      {"5 %", 5},
      {"5 #", 5},
      {"  &H10", 16},
      {"\n\t&O7", 7},
      {"&H 1", 0},  // nothing is skipped inside a prefixed number
  });
}

// The cut to 18 digits shows in "9007199254740993.001": the digits kept are 900719925474099300,
// exactly halfway between two doubles, so the even one, ...992, wins. The dropped 1 would have
// tipped it to ...994. At the small end "1E-400" becomes 0 without an error, and a zero stays 0
// whatever its exponent.
TEST(ReadNumberTest, UsesEighteenSignificantDigitsAndTheNearestDouble) {
  expectReads({
      // 15 digits are exact; 16 and 17 digits round to the nearest double.
      {"999999999999999", 999999999999999.0},
      {"123456789012345", 123456789012345.0},
      {"9999999999999999", 1e16},
      {"99999999999999999", 1e17},
      {"9007199254740993", 9007199254740992.0},  // halfway: to even
      {"9007199254740995", 9007199254740996.0},
      {"123456789012345678", 123456789012345678.0},
      // The 19th digit and later only move the point; they take no part in rounding.
      {"1234567890123456789", 1234567890123456780.0},
      {"9007199254740993.001", 9007199254740992.0},  // the 19th digit would round up
      {"9007199254740993.00001", 9007199254740992.0},
      // Leading zeros, before or after the point, are not significant.
      {"0000000000123456789012345678", 123456789012345678.0},
      {"0.0000000000123456789012345678", 1.23456789012345678e-11},
      {"9007199254740993000", 9007199254740993000.0},
      {"90071992547409930001", 90071992547409930000.0},
      {"0.9007199254740993000001e16", 9007199254740992.0},
      // Conversions a multiply-and-add reader gets wrong.
      {"0.1", 0.1},
      {"0.30000000000000004", 0.30000000000000004},
      {"123456789012345.67", 123456789012345.67},
      {"2.2250738585072014E-308", DBL_MIN},
      {"4.9E-324", std::numeric_limits<double>::denorm_min()},
      {"1E-400", 0},
      {"1.7976931348623157E308", DBL_MAX},
      {"179769313486231580E291", DBL_MAX},  // above the largest double, still rounds to it
      {"0E999", 0},
      {"1E-99999999999999999999", 0},
  });
}

// "#" and "!" leave the value as it is, while "%" and "&" also demand a whole number within 16 or
// 32 signed bits. The limits themselves are accepted here; the values one past them are in the
// error table below.
TEST(ReadNumberTest, TypeMarks) {
  expectReads({
      {"5#", 5},
      {"5!", 5},
      {"0.1!", 0.1},  // "!" does not round to single precision
      {"1.5#", 1.5},
      {"1E2!", 100},
      {"#", 0},
      {"!", 0},
      {"-#", 0},
      {"-32768%", -32768},
      {"32767%", 32767},
      {"+7%", 7},
      {"1 0 0%", 100},
      {"2147483647&", 2147483647.0},
      {"-2147483648&", -2147483648.0},
      {"40000&", 40000},
      {"5$", 5},
      {"1.2.3%", 1.2},  // the second point ends the number, not the "%"
  });
}

// The size of the value, not the count of digits, decides how it is read. Up to 16 bits it is a
// signed 16-bit number, so &HFFFF is 65535 - 65536 = -1; above that it is a signed 32-bit one, so
// &H10000 is 65536. A closing "&" forces the 32-bit reading and turns &HFFFF into 65535. Without a
// letter the digits are octal: &17 is 8 + 7 = 15.
TEST(ReadNumberTest, PrefixedWholeNumbers) {
  expectReads({
      {"&HFF", 255},
      {"&hff", 255},
      {"&HfF", 255},
      {"&HFFFF", -1},
      {"&HFFFF&", 65535},
      {"&HFFFF%", -1},
      {"&HFFFF#", -1},
      {"&H8000", -32768},
      {"&H7FFF", 32767},
      {"&H10000", 65536},
      {"&HFFFFFFFF", -1},
      {"&HFFFFFFFF&", -1},
      {"&H80000000", -2147483648.0},
      {"&H00000000FFFF&", 65535},
      {"&O17", 15},
      {"&o17", 15},
      {"&17", 15},
      {"&177777", -1},
      {"&", 0},
      {"&H", 0},
      {"&O", 0},
      {"&H1G", 1},
      {"&O8", 0},
      {"&18", 1},
      {"&H-1", 0},
      {"&HFF;", 255},
  });
}

// The counts are chosen to put the deciding character at position 255 or 256. "1", 253 blanks and
// "2" make 255 characters and read as 12; one more blank pushes the "2" out and leaves 1.
TEST(ReadNumberTest, ReadsAtMost255CharactersFromWhereTheNumberBegins) {
  const std::string zeros254(254, '0');
  expectReads({
      {"1" + zeros254, 1e254},
      {"1" + zeros254 + "0", 1e254},
      {"1" + zeros254 + "5", 1e254},
      {std::string(300, ' ') + "5", 5},  // leading blanks come before the number begins
      {"1" + std::string(253, ' ') + "2", 12},
      {"1" + std::string(254, ' ') + "2", 1},
      {"1.5" + std::string(252, ' ') + "%", 1.5},   // the mark would be character 256
      {"1" + std::string(253, '0') + "E1", 1e253},  // the "1" after the E is character 256
  });
  // Here "1.5" and 251 blanks take 254 characters, so the "%" is the 255th, is seen, and refuses
  // the fraction.
  EXPECT_EQ(errorOf([] { readNumber(Text("1.5" + std::string(251, ' ') + "%")); }), 13);
}

// Error 6 is "Overflow" and 13 is "Type mismatch". A number too big for its "%" or "&" mark is a
// mismatch; overflow is for values beyond a double or, with a prefix, beyond 32 bits: &H100000000
// and &O40000000000 are both 2^32. "%" also refuses the mere presence of a point or exponent, so
// "1E2%" fails although 100 would fit.
TEST(ReadNumberTest, RaisesOverflowAndTypeMismatch) {
  struct Case {
    std::string text;
    int error;
  };
  const Case cases[] = {
      {"%", 13},
      {"5.5%", 13},
      {"1E999", 6},
      {"-1E999", 6},
      {"1E999#", 6},
      {"179769313486231581E291", 6},
      {"1E99999999999999999999", 6},
      {"32768%", 13},
      {"-32769%", 13},
      {"1E2%", 13},
      {"1E%", 13},
      {"5.%", 13},
      {".%", 13},
      {"-%", 13},
      {"2147483648&", 13},
      {"-2147483649&", 13},
      {"1.5&", 13},
      {"1" + std::string(250, '0') + "%", 13},
      {"&H%", 13},
      {"&H10000%", 13},
      {"&H100000000", 6},
      {"&O40000000000", 6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(errorOf([&] { readNumber(Text(c.text)); }), c.error)
        << '"' << printable(c.text) << '"';
  }
  try {
    readNumber(Text("%"));
  } catch (const RunError& error) {
    EXPECT_STREQ(error.what(), "Type mismatch");
  }
  try {
    readNumber(Text("1E999"));
  } catch (const RunError& error) {
    EXPECT_STREQ(error.what(), "Overflow");
  }
}

// Of all 256 single bytes only "%" raises an error; signs, points, prefixes and control codes read
// as 0.
TEST(ReadNumberTest, EveryOneCharacterText) {
  for (int code = 0; code < 256; ++code) {
    // The count-and-character constructor keeps code 0 as a text of length one, where a C string
    // would be empty.
    const std::string text(1, static_cast<char>(code));
    // Starting from -1 proves that an expected 0 was really returned by readNumber.
    double got = -1;
    const int error = errorOf([&] { got = readNumber(Text(text)); });
    if (code == '%') {
      EXPECT_EQ(error, 13);
    } else if (code >= '0' && code <= '9') {
      EXPECT_EQ(error, -1) << code;
      EXPECT_EQ(got, code - '0') << code;
    } else {
      EXPECT_EQ(error, -1) << code;
      EXPECT_EQ(got, 0) << code;
    }
  }
}

// A number is written positionally if its at most 16 significant digits fit in 16 places before or
// after the point, otherwise with a "D" exponent. So 1e-16 is positional, but 1.5e-16 would need
// 17 places. 0.1 + 0.2 is 0.30000000000000004, whose 17th digit is rounded away, leaving " .3".
// Negative zero gets the blank, not the minus.
TEST(NumberTextTest, WritesSignPositionAndDigits) {
  struct Case {
    double x;
    const char* expected;
  };
  const Case cases[] = {
      {14195000, " 14195000"},
      {7040000, " 7040000"},
      {-5000, "-5000"},
      {0, " 0"},
      {-0.0, " 0"},
      {0.5, " .5"},
      {-0.5, "-.5"},
      {123.25, " 123.25"},
      {1e15, " 1000000000000000"},
      {1e16, " 1D+16"},
      {-1.5e-20, "-1.5D-20"},
      {99999999, " 99999999"},
      {1000000, " 1000000"},
      {999999, " 999999"},
      {-1234567, "-1234567"},
      {1, " 1"},
      // 15, 16 and 17 digits.
      {999999999999999, " 999999999999999"},
      {9999999999999998, " 9999999999999998"},
      {-1234567890123456, "-1234567890123456"},
      {12345678901234567.0, " 1.234567890123457D+16"},
      {20000000000000000, " 2D+16"},
      {123456789012345.6, " 123456789012345.6"},
      // Rounding to 16 digits, trailing zeros dropped.
      {0.1, " .1"},
      {0.3, " .3"},
      {0.1 + 0.2, " .3"},
      {1.0 / 3, " .3333333333333333"},
      {2.0 / 3, " .6666666666666666"},
      {0.9999999999999999, " .9999999999999999"},
      // Small magnitudes: positional down to an exponent of -16.
      {0.0001, " .0001"},
      {1e-16, " .0000000000000001"},
      {1.25e-15, " 1.25D-15"},  // exponent -17: not positional
      {1e-17, " 1D-17"},
      {1.5e-16, " 1.5D-16"},
      {1.2345e-14, " 1.2345D-14"},
      // Exponents of one, two and three digits.
      {1e100, " 1D+100"},
      {-1e-100, "-1D-100"},
      {1e99, " 1D+99"},
      {DBL_MAX, " 1.797693134862316D+308"},
      {std::numeric_limits<double>::denorm_min(), " 4.940656458412465D-324"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(numberText(c.x).bytes(), c.expected) << c.x;
  }
}

// Picking the number of digits first gives short numbers as much weight as long ones; a plain draw
// below 10^16 would hardly ever yield a short one. The fixed seed repeats the same values on each
// run.
TEST(NumberTextTest, WholeNumbersRoundTripThroughReadNumber) {
  std::mt19937_64 random(20240601);
  for (int round = 0; round < 4000; ++round) {
    const int digits = 1 + static_cast<int>(random() % 16);
    std::int64_t limit = 1;
    for (int k = 0; k < digits; ++k) limit *= 10;
    // Above 2^53 this conversion may round to a neighbouring double. That happens before writing,
    // so the trip through text can still be compared exactly.
    auto value = static_cast<double>(static_cast<std::int64_t>(random() % limit));
    // A drawn 0 may become -0.0 here. The checks below still hold, because -0.0 is not less than 0
    // and compares equal to the 0 read back.
    if (random() % 2) value = -value;
    const std::string text = numberText(value).bytes();
    // Sign position and digits only, no leading zero unless the number is 0.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text[0], value < 0 ? '-' : ' ') << text;
    // The search starts after the sign position; finding nothing but digits rules out a point and
    // an exponent.
    EXPECT_EQ(text.find_first_not_of("0123456789", 1), std::string::npos) << text;
    if (value != 0) {
      EXPECT_NE(text[1], '0') << text;
    }
    EXPECT_EQ(readNumber(Text(text)), value) << text;
  }
}

// Adding 0.5 and cutting off would fail here: 0.49999999999999994 + 0.5 rounds to 1.0 in double
// arithmetic, yet the index must be 0. The halfway cases come in both signs, so 2.5 gives 2 and
// -3.5 gives -4.
TEST(TableIndexTest, NearestWholeNumberHalfwayToEven) {
  struct Case {
    double x;
    int expected;
  };
  const Case cases[] = {
      {0, 0},
      {9, 9},
      {2.5, 2},
      {3.5, 4},
      {-2.5, -2},
      {-3.5, -4},
      {0.5, 0},
      {1.5, 2},
      {-0.5, 0},
      {2.4, 2},
      {2.6, 3},
      {-2.6, -3},
      {2.4999999999999996, 2},
      {2.5000000000000004, 3},
      {0.49999999999999994, 0},
      {32767, 32767},
      {-32768, -32768},
      {32767.4, 32767},
      {32766.5, 32766},
      {-32768.5, -32768},
      {-32767.5, -32768},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tableIndex(c.x), c.expected) << c.x;
  }
}

// The range applies to the rounded value, which makes its edges uneven: 32767.5 goes to the even
// 32768 and overflows, while -32768.5 goes to -32768 and is accepted above. NaN needs its own case
// because it compares false with both limits.
TEST(TableIndexTest, OutsideTheSixteenBitRangeRaisesOverflow) {
  for (double x :
       {32767.5, 32768.0, -32768.6, -32769.0, 1e300, -1e300,
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(errorOf([&] { tableIndex(x); }), 6) << x;
  }
}

}  // namespace
}  // namespace dorvane
