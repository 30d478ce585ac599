// SPDX-License-Identifier: GPL-3.0-or-later
// KeyStore: a ring of fixed entries.
#include "devices/console/key_store.h"

namespace dorvane {

bool KeyStore::push(std::string_view keyText) {
  // An empty text or one longer than 2 is refused too, so false alone does not mean full; the
  // length test also keeps the copy inside the entry's bytes.
  if (count_ == capacity || keyText.empty() || keyText.size() > longestKey) return false;
  // First slot after the newest key, wrapping at the end: first_ 250 with count_ 10 gives 260 %
  // 256 = 4.
  Entry& entry = entries_[(first_ + count_) % capacity];
  keyText.copy(entry.bytes, keyText.size());
  entry.length = static_cast<unsigned char>(keyText.size());
  ++count_;
  return true;
}

std::optional<Text> KeyStore::take() {
  if (count_ == 0) return std::nullopt;
  const Entry& entry = entries_[first_];
  Text key(entry.bytes, entry.length);
  first_ = (first_ + 1) % capacity;
  --count_;
  return key;
}

}  // namespace dorvane
