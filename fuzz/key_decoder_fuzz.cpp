// SPDX-License-Identifier: GPL-3.0-or-later
// KeyDecoder on arbitrary terminal bytes at arbitrary times: every key text is one the
// keyboard can give, and once the bytes are resolved a plain key typed afterwards comes out
// as itself: no sequence swallows what follows it for good.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <string>

#include "devices/console/key_decoder.h"
#include "fuzz_check.h"

using dorvane::KeyDecoder;
using dorvane::fuzzing::fuzzCheck;

namespace {

// The second characters of the recognised keys without a character, as a table by code.
DORVANE_FUZZ_HARNESS const std::array<bool, 256>& extendedCodes() {
  static const std::array<bool, 256> codes = [] {
    std::array<bool, 256> c{};
    for (int i : {3, 15, 71, 72, 73, 75, 77, 132}) c[i] = true;
    for (int i = 16; i <= 25; ++i) c[i] = true;
    for (int i = 30; i <= 38; ++i) c[i] = true;
    for (int i = 44; i <= 50; ++i) c[i] = true;
    for (int i = 59; i <= 68; ++i) c[i] = true;
    for (int i = 79; i <= 131; ++i) c[i] = true;
    for (int i = 133; i <= 140; ++i) c[i] = true;
    return c;
  }();
  return codes;
}

DORVANE_FUZZ_HARNESS void checkKey(const dorvane::Text& key) {
  if (key.length() == 1) {
    fuzzCheck(key.at(1) != 0, "a one-character key text holding NUL");
    return;
  }
  fuzzCheck(key.length() == 2 && key.at(1) == 0 && extendedCodes()[key.at(2)],
            [&] { return "key text that no key gives: length " + std::to_string(key.length()); });
}

}  // namespace

extern "C" DORVANE_FUZZ_HARNESS int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                           std::size_t size) {
  FuzzedDataProvider input(data, size);
  KeyDecoder decoder;
  KeyDecoder::Millis now = 0;
  while (input.remaining_bytes() > 0) {
    // High bit set: a pause of up to 127 ms before the next byte; otherwise the next byte
    // follows at once.
    const auto gap = input.ConsumeIntegral<std::uint8_t>();
    if (gap & 0x80) {
      now += gap & 0x7f;
      decoder.advance(now);
    }
    decoder.feed(input.ConsumeIntegral<std::uint8_t>(), now);
    while (auto key = decoder.takeKey()) checkKey(*key);
  }
  now += 1000;
  decoder.advance(now);
  while (auto key = decoder.takeKey()) checkKey(*key);

  // Everything is resolved: a letter typed a second later is that letter and nothing else.
  now += 1000;
  decoder.feed('q', now);
  decoder.advance(now + 1000);
  const auto key = decoder.takeKey();
  fuzzCheck(key && *key == dorvane::Text("q"), "a plain key after the input did not come out");
  fuzzCheck(!decoder.takeKey(), "a plain key came out with company");
  return 0;
}
