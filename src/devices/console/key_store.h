// SPDX-License-Identifier: GPL-3.0-or-later
// KeyStore: the keys waiting for pollKey, in a store of fixed size that never grows.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "devices/text/text.h"

namespace dorvane {

// Keys in the order typed, at most `capacity` of them. Its size: while the radio answers, the
// tracker takes a key after every received character, hundreds a second, so only a machine can
// fill it; while the radio is silent it holds more than a minute of fast typing, and when a key
// flood stops it empties in well under a second at 4800 bit/s.
class KeyStore {
 public:
  static constexpr std::size_t capacity = 256;
  static constexpr std::size_t longestKey = 2;  // NUL and an extended key code

  // Stores a key text of 1 or 2 characters; false, and nothing stored, when the store is full.
  bool push(std::string_view keyText);
  // Takes the oldest key text out, if any.
  std::optional<Text> take();
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }

 private:
  struct Entry {
    char bytes[longestKey];
    unsigned char length;
  };
  std::array<Entry, capacity> entries_;  // only the `count_` from `first_` on hold keys
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

}  // namespace dorvane
