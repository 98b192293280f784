#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

struct ImFont;
struct ImFontAtlas;

namespace ui {

// Weights the Parts name; the installed families have two, so medium is drawn
// as regular and semibold as bold.
enum class FontWeight : std::uint8_t { regular, medium, semibold, bold };
enum class FontDesign : std::uint8_t { standard, monospaced };

struct FontSpec {
    float size = 13; // points
    FontWeight weight = FontWeight::regular;
    FontDesign design = FontDesign::standard;
};

// The font files: DejaVu Sans, Sans Bold, Sans Mono and Sans Mono Bold.
std::string fontFileFor(FontWeight weight, FontDesign design);

// A font ready to draw: `size` is what ImGui's drawing calls take for it
// (AddText, CalcTextSizeA), in points: the line height of the em size asked for.
struct FontFace {
    ImFont* font = nullptr;
    float size = 13;
};

// The fonts of one window's atlas: one entry per (family, size) that its
// views asked for, rasterised at the size times the display scale, with the
// glyphs of Latin, Latin Extended and the punctuation and signs the editor's
// texts use (✓ – “ ” … · → −). A size asked for during a frame is drawn
// scaled from the nearest entry until the atlas is rebuilt before the next
// frame. Main thread; one per `Context`.
class Fonts {
public:
    Fonts(ImFontAtlas& atlas, float scale);

    // The font for `wanted`, for use in this frame. Asks for an atlas entry
    // when none exists.
    ImFont* get(const FontSpec& wanted);
    // The font for `wanted` with the size to draw it at.
    FontFace face(const FontSpec& wanted);
    // Line height per em of a font file (ImGui sizes fonts by line height).
    static float lineHeightPerEm(const std::string& file);
    // The font ImGui draws its own widgets with (regular, 13 points).
    ImFont* standard() const { return standard_; }

    // Between frames: builds the atlas anew when entries were asked for.
    // Returns true when it did (the renderer must upload the texture again).
    bool rebuildIfNeeded();
    bool needsRebuild() const noexcept { return dirty_; }
    float scale() const noexcept { return scale_; }
    // Whether the atlas has every glyph of `utf8` (tests: nothing shows "?").
    bool covers(const std::string& utf8) const;

private:
    using Key = std::tuple<int, int, int>; // family, weight class, size in 1/100 pt
    static Key keyOf(const FontSpec& wanted);
    void build();

    ImFontAtlas& atlas_;
    float scale_;
    std::map<Key, ImFont*> fonts_;
    ImFont* standard_ = nullptr;
    bool dirty_ = false;
};

} // namespace ui
