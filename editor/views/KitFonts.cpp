#include "KitFonts.h"

#include "ui/Context.h"

#include <cfloat>

namespace controlkit {
namespace {

ui::FontFace faceOf(const ui::FontSpec& font) {
    if (ui::Context* context = ui::Context::current()) return context->fonts().face(font);
    const std::string file = ui::fontFileFor(font.weight, font.design);
    return ui::FontFace{ImGui::GetFont(), font.size * ui::Fonts::lineHeightPerEm(file)};
}

} // namespace

float lineHeight(const ui::FontSpec& font) {
    return faceOf(font).size;
}

float textWidth(const ui::FontSpec& font, std::string_view text) {
    const ui::FontFace face = faceOf(font);
    if (!face.font) return 0;
    return face.font->CalcTextSizeA(face.size, FLT_MAX, 0, text.data(), text.data() + text.size())
        .x;
}

void drawText(ImDrawList* list, const ui::FontSpec& font, ImVec2 at, ImU32 color,
              std::string_view text) {
    const ui::FontFace face = faceOf(font);
    if (!list || !face.font) return;
    list->AddText(face.font, face.size, at, color, text.data(), text.data() + text.size());
}

} // namespace controlkit
