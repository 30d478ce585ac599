// SPDX-License-Identifier: GPL-3.0-or-later
// readLineSettings on arbitrary texts: error 64 or settings in range; the case of letters and
// the blanks in the text change nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>
#include <string>

#include "devices/serial/line_settings.h"
#include "devices/text/run_error.h"
#include "fuzz_check.h"

using dorvane::LineSettings;
using dorvane::fuzzing::fuzzCheck;

namespace {

// Turns a reading into one string, so that two readings compare with ==. A refusal becomes a
// string as well: a variant of a refused text must be refused too, and a variant of an accepted
// one must give the same settings. The range checks run on every text that passes through here,
// variants included.
DORVANE_FUZZ_HARNESS std::string outcome(const std::string& text) {
  try {
    const LineSettings s = dorvane::readLineSettings(dorvane::Text(text));
    static const std::set<std::uint32_t> speeds{75,   110,  150,  300,   600,   1200,  1800,
                                                2400, 4800, 9600, 19200, 38400, 57600, 115200};
    fuzzCheck(s.port == 1 || s.port == 2, [&] { return "port " + std::to_string(s.port); });
    fuzzCheck(speeds.count(s.speed) == 1, [&] { return "speed " + std::to_string(s.speed); });
    fuzzCheck(s.dataBits >= 5 && s.dataBits <= 8,
              [&] { return "data bits " + std::to_string(s.dataBits); });
    fuzzCheck(s.stopBits == 1 || s.stopBits == 2,
              [&] { return "stop bits " + std::to_string(s.stopBits); });
    // The parity must come out as a capital whatever the text held; otherwise the readings of the
    // capital and small variants could differ in this field.
    fuzzCheck(std::isupper(static_cast<unsigned char>(s.parity)) != 0, "parity not a letter");
    // The blanks between fields keep different settings from running together: 1 and 12 would
    // otherwise look like 11 and 2.
    return std::to_string(s.port) + " " + std::to_string(s.speed) + " " + s.parity + " " +
           std::to_string(s.dataBits) + " " + std::to_string(s.stopBits) + " " +
           std::to_string(s.ctsTimeout) + " " + std::to_string(s.dsrTimeout) + " " +
           std::to_string(s.cdTimeout) + " " + std::to_string(s.openTimeout) + " " +
           std::to_string(s.receiveBufferSize) + " " + std::to_string(s.transmitBufferSize);
  } catch (const dorvane::RunError& error) {
    // Only this error number counts as a refusal; a RunError with another number stops the fuzzer,
    // and an exception of another type is not caught here.
    fuzzCheck(error.number() == dorvane::kBadFileName,
              [&] { return "readLineSettings raised error " + std::to_string(error.number()); });
    return "error 64";
  }
}

}  // namespace

extern "C" DORVANE_FUZZ_HARNESS int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                           std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::string text = input.ConsumeRemainingBytesAsString();
  // Bounds the work for one input, since a text may be read up to four times: as given, in
  // capitals, in small letters and without blanks.
  if (text.size() > 4096) return 0;
  const std::string plain = outcome(text);

  // Each variant that differs from the text is read too; one that does not cannot differ.
  const auto sameReading = [&](const std::string& variant) {
    return variant == text || outcome(variant) == plain;
  };
  std::string upper = text;
  std::string lower = text;
  // The cast to unsigned char matters: toupper and tolower are undefined for negative values other
  // than EOF, and a plain char above 0x7f may be negative.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  fuzzCheck(sameReading(upper), [&] { return "capitals changed the reading of '" + text + "'"; });
  fuzzCheck(sameReading(lower),
            [&] { return "small letters changed the reading of '" + text + "'"; });

  std::string unblanked = text;
  // Removes the space character only; tabs and other white space stay. "12 00" becomes "1200", and
  // both must have the same outcome.
  unblanked.erase(std::remove(unblanked.begin(), unblanked.end(), ' '), unblanked.end());
  fuzzCheck(sameReading(unblanked), [&] { return "blanks changed the reading of '" + text + "'"; });
  return 0;
}
