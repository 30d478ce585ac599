// SPDX-License-Identifier: GPL-3.0-or-later
// How fast readNumber and numberText handle the texts and numbers the tracker meets, and some
// harder ones.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "devices/text/number.h"

namespace {

using dorvane::Text;

// A frequency cut from an FA reply, as the tracker reads it on every turn.
void BM_ReadNumberFrequency(benchmark::State& state) {
  const Text text("14195000;");
  for (auto _ : state) benchmark::DoNotOptimize(dorvane::readNumber(text));
}
BENCHMARK(BM_ReadNumberFrequency);

// A selection digit from an IF reply.
void BM_ReadNumberOneDigit(benchmark::State& state) {
  const Text text("1");
  for (auto _ : state) benchmark::DoNotOptimize(dorvane::readNumber(text));
}
BENCHMARK(BM_ReadNumberOneDigit);

void BM_ReadNumberMixed(benchmark::State& state) {
  const std::vector<Text> texts = {
      Text("-1.25E-3"),    Text("&HFFFF"), Text("0.30000000000000004"),
      Text("1 2 3 4 5 6"), Text("32767%"), Text("9007199254740993.001")};
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dorvane::readNumber(texts[next]));
    next = next + 1 == texts.size() ? 0 : next + 1;
  }
}
BENCHMARK(BM_ReadNumberMixed);

// The longest number that is read: 255 digits.
void BM_ReadNumberLongest(benchmark::State& state) {
  const Text text(std::string(255, '7'));
  for (auto _ : state) benchmark::DoNotOptimize(dorvane::readNumber(text));
}
BENCHMARK(BM_ReadNumberLongest);

// A retuned VFO B frequency, as written into the set command.
void BM_NumberTextFrequency(benchmark::State& state) {
  double x = 14195000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dorvane::numberText(x));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_NumberTextFrequency);

void BM_NumberTextMixed(benchmark::State& state) {
  const std::vector<double> numbers = {-5000, 0.5, 123.25, 1e16, -1.5e-20, 1.0 / 3, 0};
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dorvane::numberText(numbers[next]));
    next = next + 1 == numbers.size() ? 0 : next + 1;
  }
}
BENCHMARK(BM_NumberTextMixed);

}  // namespace
