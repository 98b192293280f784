#include "ui/Fonts.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace ui {
namespace {

constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";
constexpr float kStandardSize = 13;

// Glyph ranges (pairs of first and last code point, zero-terminated).
const ImWchar kRanges[] = {
    0x0020, 0x00FF, // Basic Latin, Latin-1 (· is U+00B7)
    0x0100, 0x024F, // Latin Extended-A and -B
    0x2010, 0x2027, // dashes, quotation marks, bullet, ellipsis
    0x2190, 0x2193, // arrows
    0x2212, 0x2212, // minus sign
    0x2713, 0x2714, // check marks
    0,
};

// ImGui sizes a font by its line height (ascender − descender); the Parts'
// sizes, like the platform's, are em sizes. The factor between the two, from
// the font file's 'head' and 'hhea' tables (1 when they cannot be read).
} // namespace

float Fonts::lineHeightPerEm(const std::string& file) {
    static std::map<std::string, float> cache; // main thread
    if (auto it = cache.find(file); it != cache.end()) return it->second;
    float factor = 1;
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    auto u16 = [&](std::size_t at) -> std::optional<unsigned> {
        if (at + 2 > data.size()) return std::nullopt;
        return (unsigned{data[at]} << 8) | data[at + 1];
    };
    auto u32 = [&](std::size_t at) -> std::optional<std::size_t> {
        if (at + 4 > data.size()) return std::nullopt;
        return (std::size_t{data[at]} << 24) | (std::size_t{data[at + 1]} << 16) |
               (std::size_t{data[at + 2]} << 8) | data[at + 3];
    };
    std::optional<std::size_t> head;
    std::optional<std::size_t> hhea;
    const unsigned tables = u16(4).value_or(0);
    for (unsigned i = 0; i < tables && i < 256; ++i) {
        const std::size_t record = 12 + 16 * std::size_t{i};
        if (record + 16 > data.size()) break;
        const std::string tag(reinterpret_cast<const char*>(&data[record]), 4);
        if (tag == "head") head = u32(record + 8);
        if (tag == "hhea") hhea = u32(record + 8);
    }
    if (head && hhea) {
        const auto em = u16(*head + 18);
        const auto ascender = u16(*hhea + 4);
        const auto descender = u16(*hhea + 6);
        if (em && *em > 0 && ascender && descender) {
            const auto signedOf = [](unsigned v) {
                return static_cast<int>(static_cast<std::int16_t>(v));
            };
            const int height = signedOf(*ascender) - signedOf(*descender);
            if (height > 0) factor = static_cast<float>(height) / static_cast<float>(*em);
        }
    }
    cache[file] = factor;
    return factor;
}

namespace {

bool isBold(FontWeight weight) {
    return weight == FontWeight::semibold || weight == FontWeight::bold;
}

} // namespace

std::string fontFileFor(FontWeight weight, FontDesign design) {
    const bool bold = isBold(weight);
    if (design == FontDesign::monospaced)
        return std::string(kFontFolder) + (bold ? "DejaVuSansMono-Bold.ttf" : "DejaVuSansMono.ttf");
    return std::string(kFontFolder) + (bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf");
}

Fonts::Fonts(ImFontAtlas& atlas, float scale) : atlas_(atlas), scale_(scale > 0 ? scale : 1) {
    fonts_[keyOf(FontSpec{})] = nullptr;
    build();
}

Fonts::Key Fonts::keyOf(const FontSpec& wanted) {
    const int size = static_cast<int>(std::lround(wanted.size * 100));
    return {static_cast<int>(wanted.design), isBold(wanted.weight) ? 1 : 0, std::max(size, 100)};
}

ImFont* Fonts::get(const FontSpec& wanted) {
    const Key key = keyOf(wanted);
    if (auto it = fonts_.find(key); it != fonts_.end() && it->second) return it->second;
    if (!fonts_.contains(key)) {
        fonts_[key] = nullptr;
        dirty_ = true;
    }
    // Until the rebuild: the same family's nearest size, else the standard font.
    ImFont* nearest = standard_;
    int best = std::numeric_limits<int>::max();
    for (const auto& [k, font] : fonts_) {
        if (!font || std::get<0>(k) != std::get<0>(key) || std::get<1>(k) != std::get<1>(key))
            continue;
        const int distance = std::abs(std::get<2>(k) - std::get<2>(key));
        if (distance < best) {
            best = distance;
            nearest = font;
        }
    }
    return nearest;
}

FontFace Fonts::face(const FontSpec& wanted) {
    return FontFace{get(wanted),
                    wanted.size * lineHeightPerEm(fontFileFor(wanted.weight, wanted.design))};
}

bool Fonts::rebuildIfNeeded() {
    if (!dirty_) return false;
    build();
    return true;
}

void Fonts::build() {
    atlas_.Clear();
    for (auto& [key, font] : fonts_) {
        const auto design = static_cast<FontDesign>(std::get<0>(key));
        const FontWeight weight = std::get<1>(key) ? FontWeight::bold : FontWeight::regular;
        const float size = static_cast<float>(std::get<2>(key)) / 100.0f;
        ImFontConfig config;
        config.OversampleH = 2;
        config.OversampleV = 1;
        const std::string file = fontFileFor(weight, design);
        // Rasterised at the em size asked for; ImGui then reports the line
        // height as the font's size, which `get` callers do not rely on.
        font = atlas_.AddFontFromFileTTF(file.c_str(), size * scale_ * lineHeightPerEm(file),
                                         &config, kRanges);
        if (!font) {
            // The font package is missing: ImGui's built-in font keeps text readable.
            ImFontConfig fallback;
            fallback.SizePixels = size * scale_;
            font = atlas_.AddFontDefault(&fallback);
        }
    }
    atlas_.Build();
    standard_ = fonts_[keyOf(FontSpec{kStandardSize})];
    dirty_ = false;
}

bool Fonts::covers(const std::string& utf8) const {
    if (!standard_) return false;
    const char* p = utf8.c_str();
    const char* end = p + utf8.size();
    while (p < end) {
        unsigned int c = 0;
        const int n = ImTextCharFromUtf8(&c, p, end);
        if (n <= 0) return false;
        p += n;
        if (c >= 0x20 && !standard_->FindGlyphNoFallback(static_cast<ImWchar>(c))) return false;
    }
    return true;
}

} // namespace ui
