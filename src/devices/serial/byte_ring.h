// SPDX-License-Identifier: GPL-3.0-or-later
// ByteRing: a first-in first-out store of bytes with a fixed capacity, for the receive buffer
// and the transmit queue.
#pragma once

#include <cstddef>
#include <vector>

namespace dorvane {

class ByteRing {
 public:
  // Room for exactly capacity bytes, empty; std::bad_alloc when there is no room.
  void reserve(std::size_t capacity) {
    storage_.assign(capacity, 0);
    clear();
  }
  // Gives the storage back; the ring holds nothing and has no room until reserved again.
  void release() {
    storage_.clear();
    storage_.shrink_to_fit();
    clear();
  }
  void clear() {
    head_ = 0;
    count_ = 0;
  }
  bool empty() const { return count_ == 0; }
  bool full() const { return count_ == storage_.size(); }
  std::size_t size() const { return count_; }
  std::size_t room() const { return storage_.size() - count_; }
  // Appends one byte; the ring must not be full.
  void push(unsigned char c) {
    storage_[(head_ + count_) % storage_.size()] = c;
    ++count_;
  }
  // Takes the oldest byte; the ring must not be empty.
  unsigned char pop() {
    const unsigned char c = storage_[head_];
    head_ = (head_ + 1) % storage_.size();
    --count_;
    return c;
  }

 private:
  std::vector<unsigned char> storage_;
  std::size_t head_ = 0;   // where the oldest byte is
  std::size_t count_ = 0;  // bytes held
};

}  // namespace dorvane
