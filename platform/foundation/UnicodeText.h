#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace foundation {

// Small Unicode helpers over UTF-8 text, without a Unicode library. Broken
// UTF-8 bytes count as one character each and are never white space.

// Horizontal white space: tab and the space separators (U+0020, U+00A0,
// U+1680, U+2000..U+200A, U+202F, U+205F, U+3000). Line breaks are not.
bool isHorizontalSpace(char32_t c);
// Letters and digits: ASCII, Latin-1 and Latin Extended letters, and every
// code point from U+0370 up that is neither white space, a line break nor
// general punctuation or a symbol block (U+2000..U+2BFF, U+3000..U+303F,
// U+FE30..U+FE4F, U+FF00..U+FF0F and the other ASCII-punctuation forms).
bool isLetterOrNumber(char32_t c);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF).
bool isValidUtf8(std::string_view text);

// Decodes the code point at `pos` and advances past it.
char32_t nextCodePoint(std::string_view text, std::size_t& pos);
std::u32string codePoints(std::string_view text);
void appendUtf8(std::string& out, char32_t c);

// `text` without leading and trailing horizontal white space.
std::string trimHorizontalSpace(std::string_view text);
// Upper case for ASCII and Latin-1 letters; other text unchanged.
std::string upperCased(std::string_view text);

// The order of names in a file browser: case-insensitive (ASCII and Latin-1),
// runs of decimal digits compared by their numeric value. Negative, zero or
// positive like strcmp. Names that differ only in case or leading zeros
// compare equal.
int localizedStandardCompare(std::string_view a, std::string_view b);

} // namespace foundation
