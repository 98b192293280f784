/*
 * Records what views say about the things they draw as a flat list of elements, where the tree is
 * held in parent indices. The free functions take a rectangle from ImGui's last item or from their
 * arguments and pass an element to the current context's tree; with no current context they record
 * nothing. The tree fills one list between `beginFrame` and `endFrame`, then swaps it into the
 * list readers see. A group enters the list when it opens, so it precedes its children, and gets
 * its rectangle when it closes.
 */
#include "ui/Accessibility.h"

#include "ui/Context.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace ui {
namespace {

AccessibilityElement elementOf(AccessibilityRole role, std::string_view label,
                               std::string_view value, const ImRect& rect) {
    AccessibilityElement element;
    element.role = role;
    element.label = label;
    element.value = value;
    element.x = rect.Min.x;
    element.y = rect.Min.y;
    element.width = rect.GetWidth();
    element.height = rect.GetHeight();
    return element;
}

ImRect lastItemRect() {
    return ImGui::GetCurrentContext()->LastItemData.Rect;
}

} // namespace

void accessibleItem(AccessibilityRole role, std::string_view label, std::string_view value) {
    Context* context = Context::current();
    if (!context) return;
    context->accessibility().add(elementOf(role, label, value, lastItemRect()));
}

void accessibleRect(float x, float y, float width, float height, AccessibilityRole role,
                    std::string_view label, std::string_view value) {
    Context* context = Context::current();
    if (!context) return;
    context->accessibility().add(
        elementOf(role, label, value, ImRect(x, y, x + width, y + height)));
}

void beginAccessibleGroup(AccessibilityRole role, std::string_view label, std::string_view value,
                          bool childrenHidden) {
    // Comes before the context check, so the `EndGroup` in `endAccessibleGroup` has its partner
    // even when nothing is recorded.
    ImGui::BeginGroup();
    Context* context = Context::current();
    if (!context) return;
    AccessibilityElement group = elementOf(role, label, value, ImRect());
    group.childrenHidden = childrenHidden;
    context->accessibility().openGroup(std::move(group));
}

void endAccessibleGroup() {
    ImGui::EndGroup(); // the group is now the last item
    Context* context = Context::current();
    if (!context) return;
    const ImRect rect = lastItemRect();
    context->accessibility().closeGroup(rect.Min.x, rect.Min.y, rect.GetWidth(), rect.GetHeight());
}

void AccessibilityTree::beginFrame() {
    building_.clear(); // keeps its room for this frame
    open_.clear();
    hiddenDepth_ = 0;
    inFrame_ = true;
}

void AccessibilityTree::endFrame() {
    inFrame_ = false;
    open_.clear(); // a group a view left open ends with the frame
    hiddenDepth_ = 0;
    // Publishes the finished list and takes back the storage of the old one, which the next frame
    // fills again.
    building_.swap(last_);
    building_.clear();
}

int AccessibilityTree::parent() const noexcept {
    return open_.empty() ? -1 : open_.back().index;
}

void AccessibilityTree::add(AccessibilityElement element) {
    if (!inFrame_ || hiddenDepth_ > 0 || building_.size() >= kMaxAccessibilityElements) return;
    element.parent = parent();
    building_.push_back(std::move(element));
}

void AccessibilityTree::openGroup(AccessibilityElement element) {
    if (!inFrame_) return;
    Open open;
    // A group inside a hiding group counts as hiding too, so each close undoes exactly what its
    // open did to the depth.
    open.hides = hiddenDepth_ > 0 || element.childrenHidden;
    if (hiddenDepth_ == 0 && building_.size() < kMaxAccessibilityElements) {
        open.index = static_cast<int>(building_.size());
        element.parent = parent();
        building_.push_back(std::move(element));
    }
    if (open.hides) ++hiddenDepth_;
    // Pushed even when the element was left out, to keep opens and closes paired. With group B
    // inside a hiding group A, the depth runs 1, 2, 1, 0 and B keeps index -1.
    open_.push_back(open);
}

void AccessibilityTree::closeGroup(float x, float y, float width, float height) {
    if (!inFrame_ || open_.empty()) return;
    const Open open = open_.back();
    open_.pop_back();
    if (open.hides) --hiddenDepth_;
    if (open.index < 0) return;
    // The index still fits, because the list only grows between the frame's begin and end.
    AccessibilityElement& group = building_[static_cast<std::size_t>(open.index)];
    group.x = x;
    group.y = y;
    group.width = width;
    group.height = height;
}

} // namespace ui
