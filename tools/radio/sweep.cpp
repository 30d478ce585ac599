// SPDX-License-Identifier: GPL-3.0-or-later
// Sweep: bursts of knob steps, band edges and the amateur band table.
#include "sweep.h"

#include <array>

namespace radio {

namespace {

constexpr std::array<Band, 11> kBands{{
    {1'800'000, 2'000'000},
    {3'500'000, 4'000'000},
    {5'330'000, 5'410'000},
    {7'000'000, 7'300'000},
    {10'100'000, 10'150'000},
    {14'000'000, 14'350'000},
    {18'068'000, 18'168'000},
    {21'000'000, 21'450'000},
    {24'890'000, 24'990'000},
    {28'000'000, 29'700'000},
    {50'000'000, 54'000'000},
}};

constexpr std::array<std::int64_t, 8> kStepSizes{10, 20, 50, 100, 250, 500, 1000, 2500};

}  // namespace

Band bandAround(std::uint64_t hz) {
  for (const Band& band : kBands) {
    if (band.contains(hz)) return band;
  }
  constexpr std::uint64_t kSpan = 50'000;
  return {hz > kSpan ? hz - kSpan : 0, hz + kSpan};
}

std::uint64_t Sweep::pick(std::uint64_t low, std::uint64_t high) {
  return std::uniform_int_distribution<std::uint64_t>(low, high)(random_);
}

void Sweep::start(Clock::time_point now, std::uint64_t vfoA) {
  band_ = bandAround(vfoA);
  stepHz_ = pick(0, 1) ? kStepSizes[2] : -kStepSizes[2];
  newBurst(now);
  due_ = now;
}

void Sweep::newBurst(Clock::time_point from) {
  using std::chrono::milliseconds;
  // Mostly turn back the other way, as an operator hunting a signal does; now and then rest.
  bool reverse = pick(0, 9) < 7;
  std::int64_t size = kStepSizes[pick(0, kStepSizes.size() - 1)];
  std::int64_t direction = stepHz_ < 0 ? -1 : 1;
  if (reverse) direction = -direction;
  stepHz_ = direction * size;
  pausing_ = pick(0, 9) == 0;
  // Fine steps come quickly, coarse ones slower: at most some 30 kHz a second.
  interval_ = size <= 100 ? milliseconds(pick(20, 200)) : milliseconds(pick(80, 400));
  burstEnd_ = from + milliseconds(pick(300, 2500));
}

std::uint64_t Sweep::step(Clock::time_point now, std::uint64_t vfoA) {
  if (!band_.contains(vfoA)) band_ = bandAround(vfoA);  // retuned from elsewhere
  std::uint64_t next = vfoA;
  if (!pausing_) {
    auto magnitude = static_cast<std::uint64_t>(stepHz_ < 0 ? -stepHz_ : stepHz_);
    bool roomUp = band_.high - vfoA >= magnitude;
    bool roomDown = vfoA - band_.low >= magnitude;
    if ((stepHz_ > 0 && !roomUp) || (stepHz_ < 0 && !roomDown)) stepHz_ = -stepHz_;  // band edge
    if (stepHz_ > 0 && roomUp) {
      next = vfoA + magnitude;
    } else if (stepHz_ < 0 && roomDown) {
      next = vfoA - magnitude;
    }
  }
  due_ += interval_;
  if (due_ < now - interval_ * 4) due_ = now;  // after a long stall, start afresh
  if (due_ >= burstEnd_) newBurst(due_);
  return next;
}

}  // namespace radio
