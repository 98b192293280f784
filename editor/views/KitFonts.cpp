/*
 * Measures and draws one-line text for the panel controls, asking `ui::Context` for the face of a
 * font at each call, so measuring and drawing with the same spec agree.
 */
#include "KitFonts.h"

#include "ui/Context.h"

#include <cfloat>

namespace controlkit {

float lineHeight(const ui::FontSpec& font) {
    return ui::Context::faceFor(font).size;
}

float textWidth(const ui::FontSpec& font, std::string_view text) {
    const ui::FontFace face = ui::Context::faceFor(font);
    // Without a font the width is 0, matching `drawText`, which then draws nothing.
    if (!face.font) return 0;
    return face.font->CalcTextSizeA(face.size, FLT_MAX, 0, text.data(), text.data() + text.size())
        .x;
}

void drawText(ImDrawList* list, const ui::FontSpec& font, ImVec2 at, ImU32 color,
              std::string_view text) {
    const ui::FontFace face = ui::Context::faceFor(font);
    if (!list || !face.font) return;
    list->AddText(face.font, face.size, at, color, text.data(), text.data() + text.size());
}

} // namespace controlkit
