// SPDX-License-Identifier: GPL-3.0-or-later
// readNumber on arbitrary texts: only errors 6 and 13, never NaN or an infinity, nothing after a
// ';' counts; digit runs and the decimal text of whole numbers read back exactly.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "devices/text/number.h"
#include "devices/text/run_error.h"
#include "fuzz_check.h"

using dorvane::fuzzing::fuzzCheck;

extern "C" DORVANE_FUZZ_HARNESS int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                           std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto whole = input.ConsumeIntegral<std::int64_t>() % 1000000000000000LL;
  const std::string bytes = input.ConsumeRemainingBytesAsString();
  if (bytes.size() > dorvane::Text::maxLength) return 0;
  const dorvane::Text text(bytes);

  // The number ends where a ';' stands: what follows it never changes the outcome.
  const auto outcome = [](const dorvane::Text& t) -> std::string {
    try {
      const double value = dorvane::readNumber(t);
      fuzzCheck(std::isfinite(value), "readNumber gave NaN or an infinity");
      return std::to_string(value);
    } catch (const dorvane::RunError& error) {
      fuzzCheck(error.number() == dorvane::kOverflow || error.number() == dorvane::kTypeMismatch,
                [&] { return "readNumber raised error " + std::to_string(error.number()); });
      return "error " + std::to_string(error.number());
    }
  };
  const std::string plain = outcome(text);
  if (bytes.find(';') == std::string::npos && bytes.size() + 2 <= dorvane::Text::maxLength)
    fuzzCheck(outcome(dorvane::Text(bytes + ";1")) == plain,
              [&] { return "a tail after ';' changed '" + bytes + "'"; });
  // A plain run of digits (up to 15) reads as exactly that whole number.
  if (!bytes.empty() && bytes.size() <= 15 &&
      bytes.find_first_not_of("0123456789") == std::string::npos)
    fuzzCheck(dorvane::readNumber(text) == std::stod(bytes),
              [&] { return "digits " + bytes + " read wrong"; });

  // The decimal text of a whole number reads back as that number.
  const double number = static_cast<double>(whole);
  const dorvane::Text decimal = dorvane::numberText(number);
  fuzzCheck(dorvane::readNumber(decimal) == number, [&] {
    return "numberText(" + std::to_string(whole) + ") = '" + decimal.bytes() + "' reads back wrong";
  });
  return 0;
}
