/*
 * Converts text between UTF-8 and the UTF-16 of VST 3 strings, replacing what is malformed instead
 * of failing. `decodeUtf8` tightens the foundation decoder's result, `utf16FromUtf8` builds on it,
 * and `copyUtf16` cuts that result to a fixed buffer.
 */
#include "Utf16.h"

#include "foundation/UnicodeText.h"

#include <algorithm>
#include <cstdint>

namespace vorn {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `i` and advances past it. A broken sequence is one
// U+FFFD together with the continuation bytes it holds; a surrogate, a point
// past U+10FFFF or an overlong form is one U+FFFD.
char32_t decodeUtf8(std::string_view text, std::size_t& i) {
    const std::size_t at = i;
    const char32_t point = foundation::nextCodePoint(text, i);
    const std::size_t length = i - at;
    if (length == 1 && point >= 0xDC00 && point <= 0xDCFF) { // a broken byte
        const auto lead = static_cast<unsigned char>(text[at]);
        // The lead byte tells how many continuation bytes to swallow. If E2 is reported broken in
        // E2 82 41, 82 is skipped and 41 stops the loop: one U+FFFD, then "A".
        int extra = (lead & 0xE0) == 0xC0   ? 1
                    : (lead & 0xF0) == 0xE0 ? 2
                    : (lead & 0xF8) == 0xF0 ? 3
                                            : 0;
        for (; extra > 0 && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
             --extra)
            ++i;
        return kReplacement;
    }
    // Indexed by sequence length: a two-byte form must reach 0x80, so C0 80 is overlong.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return kReplacement;
    return point;
}

} // namespace

std::u16string utf16FromUtf8(std::string_view text) {
    std::u16string out;
    // Enough for any input, since no sequence yields more units than it has bytes.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t point = decodeUtf8(text, i);
        if (point >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into D83D and DE00.
            const char32_t v = point - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(point);
        }
    }
    return out;
}

void copyUtf16(std::string_view text, Steinberg::Vst::String128 target) {
    const std::u16string wide = utf16FromUtf8(text);
    // `String128` has 128 units; the last is for the terminator.
    constexpr std::size_t kRoom = 127;
    std::size_t length = std::min(wide.size(), kRoom);
    // Never cut a surrogate pair in half.
    if (length > 0 && length < wide.size() && wide[length - 1] >= 0xD800 &&
        wide[length - 1] <= 0xDBFF)
        --length;
    std::copy_n(wide.begin(), length, target);
    target[length] = 0;
}

std::string utf8FromUtf16(const Steinberg::Vst::TChar* text) {
    std::string out;
    if (text == nullptr) return out;
    for (std::size_t i = 0; text[i] != 0; ++i) {
        const char16_t unit = text[i];
        // Reading `text[i + 1]` stays in bounds: this unit isn't zero, so the next is at worst the
        // terminator.
        if (unit >= 0xD800 && unit <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            const char32_t point =
                0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            foundation::appendUtf8(out, point);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            foundation::appendUtf8(out, kReplacement);
        } else {
            foundation::appendUtf8(out, unit);
        }
    }
    return out;
}

} // namespace vorn
