/*
 * Shows a tree of `MenuItem` values as an ImGui popup at the pointer and runs the action of the
 * chosen entry. `popUp` only stores the menu; the next `draw` fixes the anchor and opens the
 * popup, and `drawShown` then places and draws it each frame until an entry is chosen or ImGui
 * closes it. `choose` reaches an entry by its indexes instead of a click. On both routes the state
 * is set to closed before the action runs.
 */
#include "ui/Menu.h"

#include "ui/Fonts.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <utility>

namespace ui {
namespace {

constexpr const char* kPopupId = "##vorn.menu";
constexpr float kMargin = 6;
constexpr float kCheckColumn = 18;
constexpr float kArrowColumn = 18;

// Distance from one item row to the next: the selectable is one text line high and ImGui adds the
// item spacing below it, so 13 and 4 give 17. Depends on the font pushed at the time of the call.
float rowHeight() {
    return ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
}

float widthOf(const std::vector<MenuItem>& items) {
    float width = 60;
    for (const MenuItem& item : items)
        width = std::max(width, ImGui::CalcTextSize(item.title.c_str(), nullptr, false).x);
    // The widest title, at least 60, plus both columns and the padding: a title 100 wide with
    // padding 8 gives 100 + 18 + 18 + 16 = 152.
    return width + kCheckColumn + kArrowColumn + 2 * ImGui::GetStyle().WindowPadding.x;
}

// For height 20, `s` is 10 and the stroke runs from (4, 10) through (7.5, 13.5) to (14, 5.5)
// relative to `min`, which stays inside the 18 wide check column.
void drawCheck(ImDrawList* list, ImVec2 min, float height, ImU32 color) {
    const float s = height * 0.5f;
    const ImVec2 a(min.x + 4, min.y + height * 0.5f);
    list->PathLineTo(a);
    list->PathLineTo(ImVec2(a.x + s * 0.35f, a.y + s * 0.35f));
    list->PathLineTo(ImVec2(a.x + s, a.y - s * 0.45f));
    list->PathStroke(color, 0, 1.6f);
}

// Draws the entries; returns the chosen action, if any.
std::function<void()> drawItems(const std::vector<MenuItem>& items, bool clipped) {
    std::function<void()> chosen;
    const float height = rowHeight();
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    const ImU32 disabled = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    auto drawOne = [&](std::size_t i) {
        const MenuItem& item = items[i];
        // Selectables share the label "##item", so the index is what keeps their ImGui IDs apart.
        ImGui::PushID(static_cast<int>(i));
        if (item.kind == MenuItem::Kind::divider) {
            ImGui::Separator();
        } else if (item.kind == MenuItem::Kind::submenu) {
            // Submenu titles are the views' own texts, never outside text.
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + kCheckColumn);
            ImGui::SetNextWindowSizeConstraints(
                ImVec2(0, 0), ImVec2(FLT_MAX, ImGui::GetIO().DisplaySize.y - 2 * kMargin));
            const bool open = ImGui::BeginMenu(item.title.c_str(), item.enabled);
            // The constraints above are meant for the submenu's window. When it is closed they
            // must not carry over to whichever window begins next.
            if (!open) ImGui::GetCurrentContext()->NextWindowData.ClearFlags();
            if (open) {
                // A choice made at a deeper level is handed up through each `drawItems` call to
                // `drawShown`, which runs it.
                if (auto c = drawItems(item.items, item.items.size() > 40)) chosen = std::move(c);
                ImGui::EndMenu();
            }
        } else {
            // Taken before the selectable moves the cursor on, since the check mark and title are
            // drawn over that row afterwards.
            const ImVec2 min = ImGui::GetCursorScreenPos();
            const ImGuiSelectableFlags flags =
                item.enabled ? ImGuiSelectableFlags_None : ImGuiSelectableFlags_Disabled;
            if (ImGui::Selectable("##item", false, flags, ImVec2(0, ImGui::GetTextLineHeight())) &&
                item.enabled) {
                // An empty function tells the caller that nothing was chosen, so an entry without
                // an action returns one that does nothing.
                chosen = item.action ? item.action : [] {};
            }
            ImDrawList* list = ImGui::GetWindowDrawList();
            const ImU32 color = item.enabled ? text : disabled;
            if (item.checked) drawCheck(list, min, ImGui::GetTextLineHeight(), color);
            // The title is outside text (patch names): drawn, never an ID.
            list->AddText(ImVec2(min.x + kCheckColumn, min.y), color, item.title.c_str(),
                          item.title.c_str() + item.title.size());
        }
        ImGui::PopID();
    };
    // The clipper works out the visible rows from index times `height`, so it relies on rows of
    // that height.
    if (clipped) {
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(items.size()), height);
        while (clipper.Step())
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
                drawOne(static_cast<std::size_t>(i));
    } else {
        for (std::size_t i = 0; i < items.size(); ++i)
            drawOne(i);
    }
    return chosen;
}

// Follows one index per level: path {2, 0} is the first entry of the submenu at index 2. An empty
// path, an index out of range or a step through a disabled submenu gives null. The last entry may
// be of any kind or disabled, so `choose` checks it again.
const MenuItem* find(const std::vector<MenuItem>& items, const std::vector<std::size_t>& path,
                     std::size_t depth = 0) {
    if (depth >= path.size() || path[depth] >= items.size()) return nullptr;
    const MenuItem& item = items[path[depth]];
    if (depth + 1 == path.size()) return &item;
    if (item.kind != MenuItem::Kind::submenu || !item.enabled) return nullptr;
    return find(item.items, path, depth + 1);
}

} // namespace

MenuItem MenuItem::item(std::string title, std::function<void()> action, bool checked,
                        bool enabled) {
    MenuItem m;
    m.title = std::move(title);
    m.action = std::move(action);
    m.checked = checked;
    m.enabled = enabled;
    return m;
}

MenuItem MenuItem::divider() {
    MenuItem m;
    m.kind = Kind::divider;
    return m;
}

MenuItem MenuItem::submenu(std::string title, std::vector<MenuItem> items) {
    MenuItem m;
    m.kind = Kind::submenu;
    m.title = std::move(title);
    m.items = std::move(items);
    return m;
}

// Example: 30 rows of 20, padding 5, current 7, pointer at y 100, window height 300, margin 6. The
// content is 610 and the height 288. The wanted top is 100 - 5 - 140 - 10 = -55, clamped to 6, and
// the scroll takes up the 61 between them, so the middle of row 7 is still at 100. A `current`
// past the end counts as none.
MenuPlacement placeMenu(std::size_t count, std::optional<std::size_t> current, float rowHeight,
                        float padding, float width, float pointerX, float pointerY,
                        float windowWidth, float windowHeight, float margin) {
    MenuPlacement p;
    const float content = static_cast<float>(count) * rowHeight + 2 * padding;
    p.height = std::max(0.0f, std::min(content, windowHeight - 2 * margin));
    const float scrollRange = std::max(0.0f, content - p.height);
    // Top of the list such that the current row's middle is at the pointer.
    const float rowTop =
        current && *current < count ? static_cast<float>(*current) * rowHeight : 0.0f;
    const float wanted =
        current && *current < count ? pointerY - padding - rowTop - rowHeight / 2 : pointerY;
    // The inner `max` keeps the upper bound from falling below `margin` in a small window;
    // `std::clamp` needs its bounds in order.
    p.y = std::clamp(wanted, margin, std::max(margin, windowHeight - margin - p.height));
    // Whatever the clamp moved is taken up by scrolling, within its range.
    p.scroll = std::clamp(p.y - wanted, 0.0f, scrollRange);
    p.x = std::clamp(pointerX, margin, std::max(margin, windowWidth - margin - width));
    return p;
}

void MenuPresenter::popUp(Menu menu) {
    menu_ = std::move(menu);
    pending_ = true;
    shown_ = false;
    if (requestFrame) requestFrame();
}

// Leaves `menu_` in place; `draw` returns early from now on and no longer submits the popup.
void MenuPresenter::close() {
    pending_ = false;
    shown_ = false;
}

bool MenuPresenter::choose(const std::vector<std::size_t>& path) {
    if (!showing()) return false;
    const MenuItem* item = find(menu_.items, path);
    if (!item || item->kind != MenuItem::Kind::item || !item->enabled) return false;
    // Copied because the action may call `popUp`, which replaces `menu_` and with it the entry
    // that `item` points to.
    std::function<void()> action = item->action;
    close();
    if (action) action();
    return true;
}

void MenuPresenter::draw() {
    if (pending_) {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        // The anchor is read once, on opening, so the menu does not follow the pointer in later
        // frames. Without a valid pointer position it is the window's top-left corner.
        anchorX_ = ImGui::IsMousePosValid(&mouse) ? mouse.x : 0;
        anchorY_ = ImGui::IsMousePosValid(&mouse) ? mouse.y : 0;
        ImGui::OpenPopup(kPopupId);
        pending_ = false;
        shown_ = true;
        scrollFrames_ = 2;
    }
    if (!shown_) return;
    // Rows and widths are measured in the menu's own font.
    ImFont* font = menu_.fontSize > 0 && fonts ? fonts->get(FontSpec{menu_.fontSize}) : nullptr;
    if (font) ImGui::PushFont(font);
    drawShown();
    if (font) ImGui::PopFont();
}

void MenuPresenter::drawShown() {
    const ImGuiIO& io = ImGui::GetIO();
    const float padding = ImGui::GetStyle().WindowPadding.y;
    const float width = widthOf(menu_.items);
    const MenuPlacement place =
        placeMenu(menu_.items.size(), menu_.current, rowHeight(), padding, width, anchorX_,
                  anchorY_, io.DisplaySize.x, io.DisplaySize.y, kMargin);
    ImGui::SetNextWindowPos(ImVec2(place.x, place.y), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(width, place.height), ImGuiCond_Always);
    // Once these frames are used up the scroll is left alone; setting it in each frame would undo
    // the user's own scrolling.
    if (scrollFrames_ > 0) {
        ImGui::SetNextWindowScroll(ImVec2(0, place.scroll));
        --scrollFrames_;
        if (requestFrame) requestFrame();
    }
    if (!ImGui::BeginPopup(kPopupId, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings)) {
        shown_ = false; // closed by a click outside or Escape
        return;
    }
    chosen_ = drawItems(menu_.items, menu_.items.size() > 40);
    if (chosen_) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    if (chosen_) {
        shown_ = false;
        // Runs after `EndPopup`, outside the popup's window, and with `chosen_` already emptied,
        // so the action can pop up a new menu without its state being overwritten here.
        auto action = std::exchange(chosen_, {});
        action();
    }
}

} // namespace ui
