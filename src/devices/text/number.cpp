// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the leading number of a text, writing a number as text, and numbers as table indexes.
#include "devices/text/number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <system_error>

#include "devices/text/run_error.h"

namespace dorvane {

namespace {

// A number is read from at most this many characters, counted from where it begins.
constexpr std::size_t kNumberWindow = 255;
// Digits of the mantissa that count towards the value; later ones only move the point.
constexpr int kSignificantDigits = 18;
// Far beyond any double; larger exponents change nothing but could overflow the count.
constexpr long kExponentCap = 1000000;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
// Characters ignored anywhere inside a decimal number.
bool isBlankInNumber(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Applies the type mark that ended a number. `wholeDigits` is true when the number was written
// as digits alone (with at most a sign or prefix), with at least one digit.
void checkTypeMark(int mark, bool wholeDigits, double value) {
  if (mark == '%') {
    if (!wholeDigits || value < -32768.0 || value > 32767.0) throw RunError(kTypeMismatch);
  } else if (mark == '&') {
    if (!wholeDigits || value < -2147483648.0 || value > 2147483647.0)
      throw RunError(kTypeMismatch);
  }
  // "#" and "!" are taken and change nothing; any other character is simply not read.
}

// The nearest double to digits × 10^exponent, where digits holds 1 to 18 decimal digits,
// the first of them not 0. Beyond the largest double: RunError 6.
double nearestDouble(const char* digits, int count, long exponent) {
  char buffer[kSignificantDigits + 24];
  int length = 0;
  for (int k = 0; k < count; ++k) buffer[length++] = digits[k];
  buffer[length++] = 'e';
  const auto written = std::to_chars(buffer + length, buffer + sizeof buffer, exponent);
  double value = 0.0;
  const auto read = std::from_chars(buffer, written.ptr, value, std::chars_format::scientific);
  if (read.ec == std::errc::result_out_of_range) {
    // The decimal magnitude tells overflow (1 or more) from a value too small for any double.
    if (count + exponent > 0) throw RunError(kOverflow);
    return 0.0;
  }
  return value;
}

double readDecimal(std::string_view number) {
  std::size_t i = 0;
  auto skipBlanks = [&] {
    while (i < number.size() && isBlankInNumber(number[i])) ++i;
  };

  skipBlanks();
  bool negative = false;
  if (i < number.size() && (number[i] == '+' || number[i] == '-')) {
    negative = number[i] == '-';
    ++i;
  }

  char digits[kSignificantDigits];
  int digitCount = 0;   // significant digits kept
  long pointShift = 0;  // power of ten that the kept digits are scaled by
  bool anyDigit = false;
  bool point = false;
  while (true) {
    skipBlanks();
    if (i >= number.size()) break;
    const char c = number[i];
    if (isDigit(c)) {
      anyDigit = true;
      if (digitCount == 0 && c == '0') {
        if (point) --pointShift;
      } else if (digitCount < kSignificantDigits) {
        digits[digitCount++] = c;
        if (point) --pointShift;
      } else if (!point) {
        ++pointShift;
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    ++i;
  }

  bool exponentGiven = false;
  long exponent = 0;
  if (i < number.size() && (upper(number[i]) == 'E' || upper(number[i]) == 'D')) {
    exponentGiven = true;
    ++i;
    skipBlanks();
    bool exponentNegative = false;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) {
      exponentNegative = number[i] == '-';
      ++i;
    }
    while (true) {
      skipBlanks();
      if (i >= number.size() || !isDigit(number[i])) break;
      exponent = exponent * 10 + (number[i] - '0');
      if (exponent > kExponentCap) exponent = kExponentCap;
      ++i;
    }
    if (exponentNegative) exponent = -exponent;
  }

  double value = 0.0;
  if (digitCount > 0) {
    value = nearestDouble(digits, digitCount, pointShift + exponent);
    if (negative) value = -value;
  }

  const int mark = i < number.size() ? static_cast<unsigned char>(number[i]) : -1;
  checkTypeMark(mark, anyDigit && !point && !exponentGiven, value);
  return value;
}

// "&H" hexadecimal, "&O" octal, or "&" and octal digits; number[0] is the "&".
double readPrefixed(std::string_view number) {
  std::size_t i = 1;
  unsigned base = 8;
  if (i < number.size() && upper(number[i]) == 'H') {
    base = 16;
    ++i;
  } else if (i < number.size() && upper(number[i]) == 'O') {
    ++i;
  }

  std::uint64_t bits = 0;
  bool anyDigit = false;
  for (; i < number.size(); ++i) {
    const char c = upper(number[i]);
    unsigned digit;
    if (c >= '0' && c <= '7') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && (c == '8' || c == '9')) {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      break;
    }
    anyDigit = true;
    bits = bits * base + digit;
    // Digits beyond 32 bits have no value to stand for.
    if (bits > 0xFFFFFFFFu) throw RunError(kOverflow);
  }

  const int mark = i < number.size() ? static_cast<unsigned char>(number[i]) : -1;
  auto value =
      static_cast<std::int64_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)));
  if (mark != '&' && value >= 32768 && value <= 65535) value -= 65536;
  const auto result = static_cast<double>(value);
  checkTypeMark(mark, anyDigit, result);
  return result;
}

}  // namespace

double readNumber(const Text& text) {
  const std::string_view all = text.view();
  std::size_t begin = 0;
  while (begin < all.size() && (all[begin] == ' ' || all[begin] == '\t' || all[begin] == '\n'))
    ++begin;
  const std::string_view number = all.substr(begin, kNumberWindow);
  if (!number.empty() && number[0] == '&') return readPrefixed(number);
  return readDecimal(number);
}

Text numberText(double x) {
  char out[40];
  std::size_t length = 0;
  out[length++] = x < 0 ? '-' : ' ';
  const double magnitude = std::fabs(x);

  if (magnitude == 0.0) {
    out[length++] = '0';
    return Text(out, length);
  }
  if (!std::isfinite(magnitude)) {
    // Nothing the program computes gets here; write something readable rather than digits.
    const std::string_view word = std::isnan(magnitude) ? "nan" : "inf";
    for (char c : word) out[length++] = c;
    return Text(out, length);
  }

  // 16 significant digits, correctly rounded: "d.ddddddddddddddde+XX".
  char scientific[32];
  const auto written = std::to_chars(scientific, scientific + sizeof scientific, magnitude,
                                     std::chars_format::scientific, 15);
  char digits[16];
  int n = 0;
  const char* p = scientific;
  for (; p < written.ptr && *p != 'e'; ++p) {
    if (*p != '.') digits[n++] = *p;
  }
  int decimalExponent = 0;  // of the first digit
  std::from_chars(p + (p[1] == '+' ? 2 : 1), written.ptr, decimalExponent);
  while (n > 1 && digits[n - 1] == '0') --n;
  const int e = decimalExponent - (n - 1);  // magnitude = digits × 10^e

  if (std::abs(e) <= 16 && n + e <= 16) {
    if (e >= 0) {
      for (int k = 0; k < n; ++k) out[length++] = digits[k];
      for (int k = 0; k < e; ++k) out[length++] = '0';
    } else if (n + e > 0) {
      for (int k = 0; k < n + e; ++k) out[length++] = digits[k];
      out[length++] = '.';
      for (int k = n + e; k < n; ++k) out[length++] = digits[k];
    } else {
      out[length++] = '.';
      for (int k = 0; k < -(n + e); ++k) out[length++] = '0';
      for (int k = 0; k < n; ++k) out[length++] = digits[k];
    }
    return Text(out, length);
  }

  out[length++] = digits[0];
  if (n > 1) {
    out[length++] = '.';
    for (int k = 1; k < n; ++k) out[length++] = digits[k];
  }
  out[length++] = 'D';
  const int shown = e + n - 1;
  out[length++] = shown < 0 ? '-' : '+';
  length += static_cast<std::size_t>(
      std::snprintf(out + length, sizeof out - length, "%02d", std::abs(shown)));
  return Text(out, length);
}

std::int16_t tableIndex(double x) {
  if (std::isnan(x)) throw RunError(kOverflow);
  double nearest = std::round(x);  // halfway cases away from zero
  if (std::fabs(x - std::trunc(x)) == 0.5) {
    // Halfway: take the even neighbour.
    nearest = 2.0 * std::round(x / 2.0);
  }
  if (nearest < -32768.0 || nearest > 32767.0) throw RunError(kOverflow);
  return static_cast<std::int16_t>(nearest);
}

bool numberEquals(double a, double b) {
  return a == b;
}

}  // namespace dorvane
