// SPDX-License-Identifier: GPL-3.0-or-later
// Text and the operations that cut and join texts.
#include "devices/text/text.h"

#include <cstring>
#include <new>
#include <utility>

#include "devices/text/run_error.h"

namespace dorvane {

namespace {

// Storage for texts comes from the heap; running out of it is error 14.
std::string makeBytes(const char* bytes, std::size_t count) {
  // Checked before any storage is taken, so a text of 32768 characters raises error 5, not 14.
  if (count > Text::maxLength) throw RunError(kIllegalFunctionCall);
  try {
    return std::string(bytes, count);
  } catch (const std::bad_alloc&) {
    throw RunError(kOutOfStringSpace);
  }
}

}  // namespace

Text::Text(const char* literal) : bytes_(makeBytes(literal, std::strlen(literal))) {}
Text::Text(std::string_view bytes) : bytes_(makeBytes(bytes.data(), bytes.size())) {}
Text::Text(const char* bytes, std::size_t count) : bytes_(makeBytes(bytes, count)) {}
Text::Text(const Text& other) : bytes_(makeBytes(other.bytes_.data(), other.bytes_.size())) {}

Text& Text::operator=(const Text& other) {
  // makeBytes builds the whole copy before the assignment moves it in, so when it throws this text
  // keeps its old characters.
  if (this != &other) bytes_ = makeBytes(other.bytes_.data(), other.bytes_.size());
  return *this;
}

void Text::append(const Text& tail) {
  // Neither length exceeds 32767, so the sum cannot wrap.
  if (bytes_.size() + tail.bytes_.size() > maxLength) throw RunError(kIllegalFunctionCall);
  try {
    bytes_.append(tail.bytes_);
  } catch (const std::bad_alloc&) {
    throw RunError(kOutOfStringSpace);
  }
}

Text midText(const Text& text, std::int16_t start, std::int16_t count) {
  if (count < 0 || start < 1) throw RunError(kIllegalFunctionCall);
  const auto first = static_cast<std::size_t>(start);
  // substr would throw std::out_of_range for an offset beyond the end. An empty text returns here
  // for every valid start.
  if (first > text.length()) return Text();
  // Position 1 is offset 0, and substr clips the count: start 4, count 10 on "ABCDE" gives "DE".
  return Text(text.view().substr(first - 1, static_cast<std::size_t>(count)));
}

Text rightText(const Text& text, std::int16_t count) {
  if (count < 0) throw RunError(kIllegalFunctionCall);
  const auto wanted = static_cast<std::size_t>(count);
  // Returning here also keeps the subtraction below from wrapping around zero.
  if (wanted >= text.length()) return text;
  return Text(text.view().substr(text.length() - wanted));
}

Text joinText(const Text& a, const Text& b) {
  // Refuses an overlong result before a is copied.
  if (a.length() + b.length() > Text::maxLength) throw RunError(kIllegalFunctionCall);
  Text joined = a;
  joined.append(b);
  return joined;
}

Text joinText(Text&& a, const Text& b) {
  a.append(b);
  // Hands a's storage on to the result, where a copy would need new storage.
  return std::move(a);
}

int textLength(const Text& text) {
  return static_cast<int>(text.length());
}

}  // namespace dorvane
