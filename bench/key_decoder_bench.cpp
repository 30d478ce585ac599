// SPDX-License-Identifier: GPL-3.0-or-later
// How fast the key decoder turns terminal bytes into key texts.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "devices/console/key_decoder.h"

namespace {

// Feeds each sequence byte by byte, as the console does, and takes the key it makes.
void decodeAll(benchmark::State& state, const std::vector<std::string>& sequences) {
  dorvane::KeyDecoder decoder;
  dorvane::KeyDecoder::Millis now = 0;
  for (auto _ : state) {
    for (const std::string& sequence : sequences) {
      for (char c : sequence) decoder.feed(static_cast<unsigned char>(c), now);
      decoder.advance(now);
      benchmark::DoNotOptimize(decoder.takeKey());
    }
    ++now;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(sequences.size()));
}

// The space bar, the key an operator presses most.
void BM_KeySpace(benchmark::State& state) {
  decodeAll(state, {" "});
}
BENCHMARK(BM_KeySpace);

// Alt-X as terminals send it: ESC and the letter.
void BM_KeyAltX(benchmark::State& state) {
  decodeAll(state, {"\x1bx"});
}
BENCHMARK(BM_KeyAltX);

// A mix of the sequence families: xterm CSI and SS3 with modifiers, Linux console, rxvt, UTF-8.
void BM_KeyMixed(benchmark::State& state) {
  decodeAll(state, {"\x1b[A", "\x1bOP", "\x1b[1;5C", "\x1b[[A", "\x1b[11~", "\x1b[15;2~", "\x1b[Z",
                    "a", "\xc3\xa9", "\x1b[3~"});
}
BENCHMARK(BM_KeyMixed);

// A sequence nobody knows is swallowed whole.
void BM_KeyUnknownSequence(benchmark::State& state) {
  decodeAll(state, {"\x1b[99;99;99z"});
}
BENCHMARK(BM_KeyUnknownSequence);

}  // namespace
