// SPDX-License-Identifier: GPL-3.0-or-later
// ParmrkDecoder: any cut of the byte stream into reads decodes the same; marked characters
// made from the input come back exactly; a stream without 0377 comes out unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devices/serial/parmrk_decoder.h"
#include "fuzz_check.h"

using dorvane::ParmrkDecoder;
using dorvane::ReceivedChar;
using dorvane::fuzzing::fuzzCheck;

namespace {

DORVANE_FUZZ_HARNESS std::vector<ReceivedChar> decodeWhole(const std::string& raw) {
  ParmrkDecoder decoder;
  std::vector<ReceivedChar> out;
  out.reserve(raw.size());
  decoder.decode(reinterpret_cast<const unsigned char*>(raw.data()), raw.size(), out);
  return out;
}

}  // namespace

extern "C" DORVANE_FUZZ_HARNESS int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                           std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string cuts = input.ConsumeBytesAsString(input.ConsumeIntegralInRange(0, 16));
  const std::string raw = input.ConsumeRemainingBytesAsString();

  // 1. The same stream cut into reads of the sizes the input gives.
  const std::vector<ReceivedChar> whole = decodeWhole(raw);
  ParmrkDecoder decoder;
  std::vector<ReceivedChar> pieces;
  pieces.reserve(raw.size());
  std::size_t at = 0;
  for (std::size_t i = 0; at < raw.size(); ++i) {
    std::size_t step = i < cuts.size() ? static_cast<unsigned char>(cuts[i]) % 8 : raw.size();
    step = std::min(step, raw.size() - at);
    decoder.decode(reinterpret_cast<const unsigned char*>(raw.data()) + at, step, pieces);
    at += step;
  }
  fuzzCheck(pieces == whole, "cutting the stream into reads changed what it decodes to");
  fuzzCheck(whole.size() <= raw.size(), "more characters than bytes");
  if (raw.find('\xff') == std::string::npos) {
    fuzzCheck(whole.size() == raw.size() && !decoder.midMark(), "a stream without marks changed");
    for (std::size_t i = 0; i < raw.size(); ++i)
      fuzzCheck(whole[i].value == static_cast<unsigned char>(raw[i]) && !whole[i].damaged,
                "a plain byte changed");
  }

  // 2. Characters built from the input (odd bytes damaged), marked as the driver marks them.
  std::vector<ReceivedChar> sent;
  std::string marked;
  sent.reserve(raw.size() / 2);
  marked.reserve(raw.size() * 2);
  for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
    const ReceivedChar c{static_cast<unsigned char>(raw[i]), (raw[i + 1] & 1) != 0};
    sent.push_back(c);
    if (c.damaged) {
      marked += "\xff";
      marked += '\0';
      marked += static_cast<char>(c.value);
    } else if (c.value == 0xff) {
      marked += "\xff\xff";
    } else {
      marked += static_cast<char>(c.value);
    }
  }
  fuzzCheck(decodeWhole(marked) == sent, "marked characters did not come back as sent");
  return 0;
}
