/*
 * Decodes, classifies, trims, upper-cases and compares UTF-8 text by code point. The functions
 * that read text step through it with `nextCodePoint`, which turns a byte it cannot decode into a
 * marker in the surrogate range U+DC80..U+DCFF. The others rely on that marker: validation rejects
 * it, classification calls it no letter, and upper-casing copies the source bytes instead.
 */
#include "foundation/UnicodeText.h"

namespace foundation {

bool isHorizontalSpace(char32_t c) {
    return c == U'\t' || c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// A cascade of ranges in ascending order: each test relies on the earlier ones having returned,
// and whatever no range excludes counts as a letter up to U+10FFFF.
bool isLetterOrNumber(char32_t c) {
    if (c < 0x80)
        return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
    if (c < 0xC0)
        return c == 0xAA || c == 0xB2 || c == 0xB3 || c == 0xB5 || c == 0xB9 || c == 0xBA ||
               (c >= 0xBC && c <= 0xBE);
    // Leaves out the multiplication and division signs and U+02B9..U+036F, the later modifier
    // letters and the combining marks.
    if (c < 0x370) return c != 0xD7 && c != 0xF7 && (c < 0x2B9 || c > 0x36F);
    // Within these symbol blocks just U+2070..U+218F passes (superscripts, letterlike and number
    // forms), less the superscript plus, minus, equals and parentheses.
    if (c >= 0x2000 && c <= 0x2BFF)
        return c >= 0x2070 && c <= 0x218F && c != 0x207A && c != 0x207B && c != 0x207C &&
               c != 0x207D && c != 0x207E;
    if (c >= 0x3000 && c <= 0x303F) return false;
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    if (c >= 0xFE30 && c <= 0xFE4F) return false;
    if (c >= 0xFF00 && c <= 0xFF0F) return false;
    if (c >= 0xFF1A && c <= 0xFF20) return false;
    if (c >= 0xFFF0 && c <= 0xFFFF) return false;
    return c <= 0x10FFFF;
}

// `pos` must be below `text.size()`, since the lead byte is read unchecked. At least one byte is
// consumed whatever the input, so loops over the text end. Overlong forms and encoded surrogates
// are decoded as they stand; `isValidUtf8` is where they are refused.
char32_t nextCodePoint(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    int extra = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        c = lead & 0x07;
    } else {
        ++pos;
        return 0xDC00 + lead; // a lone byte: a surrogate value, never a valid character
    }
    // The last continuation byte would be at pos + extra. For E2 82 at the end of the text that is
    // 0 + 2 >= 2, so E2 alone is consumed as broken and 82 is decoded next on its own.
    if (pos + static_cast<std::size_t>(extra) >= text.size()) {
        ++pos;
        return 0xDC00 + lead;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char next = byte(pos + static_cast<std::size_t>(k));
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return 0xDC00 + lead;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
        // sign.
        c = (c << 6) | (next & 0x3F);
    }
    pos += static_cast<std::size_t>(extra) + 1;
    return c;
}

bool isValidUtf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t at = pos;
        const char32_t c = nextCodePoint(text, pos);
        const std::size_t length = pos - at;
        if (c >= 0xD800 && c <= 0xDFFF) return false; // a broken byte, or an encoded surrogate
        if (c > 0x10FFFF) return false;
        // The bytes consumed tell the form used: C0 80 decodes to 0 from two bytes, though 0 fits
        // in one.
        if ((length == 2 && c < 0x80) || (length == 3 && c < 0x800) || (length == 4 && c < 0x10000))
            return false; // overlong
    }
    return true;
}

std::u32string codePoints(std::string_view text) {
    std::u32string out;
    std::size_t pos = 0;
    while (pos < text.size())
        out += nextCodePoint(text, pos);
    return out;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string trimHorizontalSpace(std::string_view text) {
    std::size_t begin = 0;
    std::size_t pos = 0;
    // First non-space character.
    while (pos < text.size()) {
        std::size_t at = pos;
        if (!isHorizontalSpace(nextCodePoint(text, pos))) {
            begin = at;
            break;
        }
        // Text that is all space moves `begin` to the end, so the result is empty.
        begin = pos;
    }
    std::size_t end = begin;
    pos = begin;
    while (pos < text.size()) {
        // `end` moves just past each non-space character, so inner spaces stay and trailing ones
        // drop: "  a b " gives begin 2, end 5 and "a b".
        if (!isHorizontalSpace(nextCodePoint(text, pos))) end = pos;
    }
    return std::string(text.substr(begin, end - begin));
}

namespace {

char32_t upper(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 32;
    // In Latin-1 the capitals also lie 32 below, except that U+00F7 is the division sign. U+00DF
    // and U+00FF have no capital within Latin-1 and stay as they are.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    return c;
}

bool isDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

} // namespace

std::string upperCased(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t at = pos;
        const char32_t c = nextCodePoint(text, pos);
        if (c >= 0xDC80 && c <= 0xDCFF)
            out += text.substr(at, pos - at); // a broken byte as it was
        else
            appendUtf8(out, upper(c));
    }
    return out;
}

// Walks both texts in step, comparing digit runs as whole numbers and other characters by
// upper-cased code point, until something differs. "file2" comes before "File10" because 2 and 10
// are compared as runs, not as '2' against '1'.
int localizedStandardCompare(std::string_view a, std::string_view b) {
    const std::u32string x = codePoints(a);
    const std::u32string y = codePoints(b);
    std::size_t i = 0, j = 0;
    while (i < x.size() && j < y.size()) {
        if (isDigit(x[i]) && isDigit(y[j])) {
            std::size_t iEnd = i, jEnd = j;
            while (iEnd < x.size() && isDigit(x[iEnd]))
                ++iEnd;
            while (jEnd < y.size() && isDigit(y[jEnd]))
                ++jEnd;
            std::size_t iStart = i, jStart = j;
            // Skips leading zeros but keeps the last digit, so "000" becomes "0" and "007" equals
            // "7".
            while (iStart + 1 < iEnd && x[iStart] == U'0')
                ++iStart;
            while (jStart + 1 < jEnd && y[jStart] == U'0')
                ++jStart;
            const std::size_t iLen = iEnd - iStart, jLen = jEnd - jStart;
            // Without leading zeros the longer run is the larger number, and equal lengths compare
            // digit by digit. No number is built, so long runs cannot overflow.
            if (iLen != jLen) return iLen < jLen ? -1 : 1;
            for (std::size_t k = 0; k < iLen; ++k)
                if (x[iStart + k] != y[jStart + k]) return x[iStart + k] < y[jStart + k] ? -1 : 1;
            i = iEnd;
            j = jEnd;
            continue;
        }
        const char32_t p = upper(x[i]), q = upper(y[j]);
        if (p != q) return p < q ? -1 : 1;
        ++i;
        ++j;
    }
    // One text is a prefix of the other under these rules; the one with characters left comes
    // later.
    if (i < x.size()) return 1;
    if (j < y.size()) return -1;
    return 0;
}

} // namespace foundation
