/*
 * Draws named icons as ImGui paths. `drawSymbol` picks a branch by name and sets down strokes and
 * fills through a `Pen`, which maps a unit box around the centre to screen coordinates, so one set
 * of numbers serves all sizes. `symbol` wraps this as a layout item, and `symbolWidth` shares the
 * chevron constants with the drawing so that the two agree.
 */
#include "ui/Symbols.h"

#include <array>
#include <cmath>
#include <numbers>

namespace ui {
namespace {

// `drawSymbol` does not consult this list: a name added here also needs a branch there, and the
// array size must follow.
constexpr std::array<std::string_view, 14> kNames = {
    "sidebar.left",
    "info.triangle",
    "arrow.left.arrow.right",
    "plus",
    "minus",
    "arrowshape.down",
    "arrow.down.circle.fill",
    "cable.connector",
    "checkmark.circle.fill",
    "exclamationmark.triangle.fill",
    "chevron.up.chevron.down",
    "heart",
    "heart.fill",
    "spinner",
};

// Used for both drawing and measuring the chevrons; changing a value changes both.
constexpr float kChevronHalfWidth = 0.28f; // of the box's height
constexpr float kChevronStroke = 0.17f;

// Points of a symbol in a box of 1 × 1 around the centre, y down.
struct Pen {
    ImDrawList* list;
    ImVec2 c;
    float s;
    ImU32 color;
    float stroke = 0.09f; // line width, of the box's height
    // With centre (50, 50) and size 20, the point (0.46, -0.36) lands at (59.2, 42.8).
    ImVec2 p(float x, float y) const { return ImVec2(c.x + x * s, c.y + y * s); }
    // At least one pixel wide, so small symbols do not fade: 0.09 of size 10 would be 0.9 and
    // becomes 1.
    float w() const { return std::max(1.0f, stroke * s); }
    float w(float fraction) const { return std::max(1.0f, fraction * s); }
    void line(float x0, float y0, float x1, float y1) const {
        list->AddLine(p(x0, y0), p(x1, y1), color, w());
    }
    void polyline(std::initializer_list<ImVec2> points, bool closed = false) const {
        for (const ImVec2& q : points)
            list->PathLineTo(p(q.x, q.y));
        // Stroking also empties the list's path, so the next shape starts afresh.
        list->PathStroke(color, closed ? ImDrawFlags_Closed : ImDrawFlags_None, w());
    }
    // The points must outline a convex shape; concave ones such as the heart have to be split
    // first.
    void fill(std::initializer_list<ImVec2> points) const {
        for (const ImVec2& q : points)
            list->PathLineTo(p(q.x, q.y));
        list->PathFillConvex(color);
    }
};

void heart(const Pen& pen, bool filled) {
    // Two lobes and a point, traced as one outline.
    const int n = 24;
    // One turn of a heart curve in 24 steps, the last point meeting the first. At t = 0, y is 13 -
    // 5 - 2 - 1 = 5, the notch; at t = pi it is -17, the lower tip.
    for (int i = 0; i <= n; ++i) {
        const float t = static_cast<float>(i) / n * 2 * std::numbers::pi_v<float>;
        const float x = 16 * std::pow(std::sin(t), 3.0f);
        const float y =
            13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
        // The curve is 32 units wide, so dividing by 34 leaves a small margin. Its y points up and
        // is negated; the tip lands at 17 / 34 - 0.04 = 0.46.
        pen.list->PathLineTo(pen.p(x / 34, -y / 34 - 0.04f));
    }
    // The outline traced above serves only the hollow heart and is dropped here.
    if (filled) {
        // The outline is concave at the top: fill each half as a convex shape.
        pen.list->PathClear();
        // Steps 0 to 12 trace the right half from notch to tip; `side` = -1 mirrors it. Each half
        // closes along the vertical axis.
        for (int side = -1; side <= 1; side += 2) {
            for (int i = 0; i <= n / 2; ++i) {
                const float t = static_cast<float>(i) / n * 2 * std::numbers::pi_v<float>;
                const float x = 16 * std::pow(std::sin(t), 3.0f);
                const float y =
                    13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
                pen.list->PathLineTo(pen.p(side * x / 34, -y / 34 - 0.04f));
            }
            pen.list->PathFillConvex(pen.color);
        }
    } else {
        pen.list->PathStroke(pen.color, ImDrawFlags_Closed, pen.w(0.08f));
    }
}

// Any `mark` other than '!' draws an "i": the same dot and bar, with the dot on top.
void triangle(const Pen& pen, bool filled, char mark) {
    const ImVec2 a(0, -0.44f), b(0.48f, 0.4f), d(-0.48f, 0.4f);
    if (filled) {
        pen.fill({a, b, d});
    } else {
        pen.polyline({a, b, d}, true);
    }
    // A filled triangle already has the pen's colour, in which the mark would vanish.
    const ImU32 markColor = filled ? IM_COL32(255, 255, 255, 255) : pen.color;
    if (mark == '!') {
        pen.list->AddLine(pen.p(0, -0.16f), pen.p(0, 0.12f), markColor, pen.w(0.1f));
        pen.list->AddCircleFilled(pen.p(0, 0.26f), pen.w(0.06f), markColor);
    } else {
        pen.list->AddCircleFilled(pen.p(0, -0.12f), pen.w(0.055f), markColor);
        pen.list->AddLine(pen.p(0, 0.0f), pen.p(0, 0.28f), markColor, pen.w(0.09f));
    }
}

} // namespace

std::span<const std::string_view> symbolNames() {
    return kNames;
}

// The chevrons' width is their points' span plus one stroke: at size 20, 11.2 + 3.4 = 14.6. An
// unknown name gets `size` as well.
float symbolWidth(std::string_view name, float size) {
    if (name == "chevron.up.chevron.down")
        return 2 * kChevronHalfWidth * size + std::max(1.0f, kChevronStroke * size);
    return size;
}

bool drawSymbol(ImDrawList* list, std::string_view name, ImVec2 center, float size, ImU32 color,
                float phase) {
    const Pen pen{list, center, size, color};
    if (name == "sidebar.left") {
        list->AddRect(pen.p(-0.46f, -0.36f), pen.p(0.46f, 0.36f), color, 0.12f * size,
                      ImDrawFlags_None, pen.w(0.08f));
        pen.line(-0.14f, -0.36f, -0.14f, 0.36f);
        for (float y : {-0.18f, -0.04f, 0.1f})
            pen.line(-0.36f, y, -0.24f, y);
    } else if (name == "info.triangle") {
        triangle(pen, false, 'i');
    } else if (name == "arrow.left.arrow.right") {
        pen.line(-0.42f, -0.16f, 0.42f, -0.16f);
        pen.polyline({{0.24f, -0.34f}, {0.42f, -0.16f}, {0.24f, 0.02f}});
        pen.line(-0.42f, 0.18f, 0.42f, 0.18f);
        pen.polyline({{-0.24f, 0.0f}, {-0.42f, 0.18f}, {-0.24f, 0.36f}});
    } else if (name == "plus") {
        pen.line(-0.36f, 0, 0.36f, 0);
        pen.line(0, -0.36f, 0, 0.36f);
    } else if (name == "minus") {
        pen.line(-0.36f, 0, 0.36f, 0);
    } else if (name == "arrowshape.down") {
        // Traced clockwise from the shaft's top left corner. The shape is concave, so it is
        // stroked, not filled.
        pen.polyline({{-0.16f, -0.44f},
                      {0.16f, -0.44f},
                      {0.16f, 0.0f},
                      {0.4f, 0.0f},
                      {0.0f, 0.44f},
                      {-0.4f, 0.0f},
                      {-0.16f, 0.0f}},
                     true);
    } else if (name == "arrow.down.circle.fill") {
        list->AddCircleFilled(center, 0.48f * size, color, 32);
        // The arrow is opaque white whatever `color` is, including its alpha.
        const ImU32 white = IM_COL32(255, 255, 255, 255);
        list->AddLine(pen.p(0, -0.26f), pen.p(0, 0.24f), white, pen.w(0.1f));
        list->PathLineTo(pen.p(-0.2f, 0.04f));
        list->PathLineTo(pen.p(0, 0.26f));
        list->PathLineTo(pen.p(0.2f, 0.04f));
        list->PathStroke(white, ImDrawFlags_None, pen.w(0.1f));
    } else if (name == "cable.connector") {
        list->AddRect(pen.p(-0.26f, -0.3f), pen.p(0.26f, 0.14f), color, 0.06f * size,
                      ImDrawFlags_None, pen.w(0.08f));
        pen.line(-0.1f, -0.46f, -0.1f, -0.3f);
        pen.line(0.1f, -0.46f, 0.1f, -0.3f);
        pen.line(0, 0.14f, 0, 0.48f);
    } else if (name == "checkmark.circle.fill") {
        list->AddCircleFilled(center, 0.48f * size, color, 32);
        list->PathLineTo(pen.p(-0.22f, 0.0f));
        list->PathLineTo(pen.p(-0.06f, 0.17f));
        list->PathLineTo(pen.p(0.24f, -0.17f));
        list->PathStroke(IM_COL32(255, 255, 255, 255), ImDrawFlags_None, pen.w(0.1f));
    } else if (name == "exclamationmark.triangle.fill") {
        triangle(pen, true, '!');
    } else if (name == "chevron.up.chevron.down") {
        // Narrower than high, in a semibold stroke.
        const Pen bold{pen.list, pen.c, pen.s, pen.color, kChevronStroke};
        // The two chevrons mirror each other about the centre, their open ends 0.28 of the size
        // apart.
        bold.polyline({{-kChevronHalfWidth, -0.14f}, {0.0f, -0.48f}, {kChevronHalfWidth, -0.14f}});
        bold.polyline({{-kChevronHalfWidth, 0.14f}, {0.0f, 0.48f}, {kChevronHalfWidth, 0.14f}});
    } else if (name == "heart" || name == "heart.fill") {
        heart(pen, name == "heart.fill");
    } else if (name == "spinner") {
        const int spokes = 8;
        for (int i = 0; i < spokes; ++i) {
            // `phase` counts whole turns, so 0.25 moves the spokes by 90 degrees. As y points
            // down, growing angles run clockwise.
            const float a =
                (static_cast<float>(i) / spokes + phase) * 2 * std::numbers::pi_v<float>;
            // Replaces only the alpha, rising from a quarter at spoke 0 to about 0.91 at spoke 7:
            // for an alpha of 255, from 63 to 231. The brightest spoke therefore leads as `phase`
            // grows.
            const ImU32 faded =
                (color & ~IM_COL32_A_MASK) |
                (static_cast<ImU32>(((color >> IM_COL32_A_SHIFT) & 0xFF) *
                                    (0.25f + 0.75f * static_cast<float>(i) / spokes))
                 << IM_COL32_A_SHIFT);
            list->AddLine(pen.p(0.2f * std::cos(a), 0.2f * std::sin(a)),
                          pen.p(0.44f * std::cos(a), 0.44f * std::sin(a)), faded, pen.w(0.1f));
        }
    } else {
        return false;
    }
    return true;
}

bool symbol(std::string_view name, float size, ImU32 color, float phase) {
    // Read before `Dummy`, which moves the cursor on.
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // The space is square even for the narrower chevrons, and is taken up even when the name is
    // unknown and false is returned.
    ImGui::Dummy(ImVec2(size, size));
    return drawSymbol(ImGui::GetWindowDrawList(), name, ImVec2(min.x + size / 2, min.y + size / 2),
                      size, color, phase);
}

} // namespace ui
