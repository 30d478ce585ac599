// SPDX-License-Identifier: GPL-3.0-or-later
// Text, the 8-bit character string every screen line and radio message is made of, and the
// operations on texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dorvane {

// A sequence of 0 to 32767 characters, each an 8-bit value (NUL included). Positions count
// from 1 in the operations below. Making a text longer than 32767 characters raises RunError 5;
// running out of storage for texts raises RunError 14.
class Text {
 public:
  static constexpr std::size_t maxLength = 32767;

  Text() = default;
  Text(const char* literal);     // NOLINT: texts are written as literals everywhere
  Text(std::string_view bytes);  // NOLINT
  Text(const char* bytes, std::size_t count);
  // Copies take storage like any new text (RunError 14 when it runs out); moves take none.
  Text(const Text& other);
  Text& operator=(const Text& other);
  Text(Text&&) noexcept = default;
  Text& operator=(Text&&) noexcept = default;

  std::size_t length() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  // The character at position 1 to length().
  unsigned char at(std::size_t position) const {
    return static_cast<unsigned char>(bytes_[position - 1]);
  }
  std::string_view view() const { return bytes_; }
  const std::string& bytes() const { return bytes_; }

  // Text equality: same length and the same character at every position.
  friend bool operator==(const Text& a, const Text& b) { return a.bytes_ == b.bytes_; }

  // Appends in place; used by joinText on a text that is given up. Over 32767 characters:
  // RunError 5, and the text stays as it was.
  void append(const Text& tail);

 private:
  std::string bytes_;
};

// The characters from start onward, at most count of them. A count below 0, then a start below
// 1, raise RunError 5; a start past the end gives "".
Text midText(const Text& text, std::int16_t start, std::int16_t count);
// The last count characters (all of them when count reaches the length). Count below 0: error 5.
Text rightText(const Text& text, std::int16_t count);
// a followed by b; more than 32767 characters raise RunError 5.
Text joinText(const Text& a, const Text& b);
Text joinText(Text&& a, const Text& b);
// The number of characters, 0 to 32767.
int textLength(const Text& text);

}  // namespace dorvane
