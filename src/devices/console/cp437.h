// SPDX-License-Identifier: GPL-3.0-or-later
// Code page 437: the glyph each 8-bit character code shows on the console, as Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace dorvane {

// The Unicode code point shown for a character code. Every code has a printable glyph (the
// control codes below 32 and 127 show their PC symbols); 0 shows as a space and 255 as a
// no-break space. No result is a C0 or C1 control.
char32_t cp437CodePoint(unsigned char code);
// The same glyph as UTF-8, one to three bytes.
std::string_view cp437Glyph(unsigned char code);
// The character code 128 to 255 whose glyph is the given code point, if there is one; used to
// turn non-ASCII characters typed on a UTF-8 terminal back into character codes.
std::optional<unsigned char> cp437FromCodePoint(char32_t codePoint);

}  // namespace dorvane
