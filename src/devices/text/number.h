// SPDX-License-Identifier: GPL-3.0-or-later
// The conversions between texts and numbers, and number equality.
#pragma once

#include <cstdint>

#include "devices/text/text.h"

namespace dorvane {

// Exact numerical equality.
bool numberEquals(double a, double b);

// The value of the number at the start of the text; the rest is ignored. Raises RunError 6
// beyond the largest double and RunError 13 for a refused type mark.
double readNumber(const Text& text);
// The decimal text of a number: a sign position ("-" or a blank), then 16 significant digits
// at most, positionally or with a "D" exponent.
Text numberText(double x);
// The nearest whole number, halfway cases to even. One outside -32768 to 32767 (or NaN)
// raises RunError 6.
std::int16_t tableIndex(double x);

}  // namespace dorvane
