/*
 * Keeps two trees: views, linked by plain pointers without ownership, and controllers, where a
 * parent shares ownership of its children and a child points back plainly. Adding to either tree
 * first leaves the former parent, so a node has one parent at most. Destructors clear the back
 * pointers that would otherwise dangle.
 */
#include "ui/ViewController.h"

#include <imgui.h>

#include <algorithm>

namespace ui {

View::View(Draw draw) : draw_(std::move(draw)) {}

View::~View() {
    removeFromSuperview();
    for (View* subview : subviews_)
        subview->superview_ = nullptr;
}

void View::addSubview(View& view) {
    if (&view == this) return;
    // A view that is already a subview here moves to the end, and so is drawn last.
    view.removeFromSuperview();
    view.superview_ = this;
    subviews_.push_back(&view);
}

void View::removeFromSuperview() {
    if (superview_ == nullptr) return;
    auto& siblings = superview_->subviews_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    superview_ = nullptr;
}

void View::draw() const {
    if (backgroundColor && ImGui::GetCurrentContext() != nullptr) {
        // The colour fills the whole ImGui window, so a subview's background covers what its
        // superview drew.
        const ImVec2 origin = ImGui::GetWindowPos();
        const ImVec2 size = ImGui::GetWindowSize();
        const Color& c = *backgroundColor;
        ImGui::GetWindowDrawList()->AddRectFilled(
            origin, ImVec2(origin.x + size.x, origin.y + size.y),
            ImGui::GetColorU32(ImVec4(c.red, c.green, c.blue, c.alpha)));
    }
    if (draw_) draw_();
    for (const View* subview : subviews_)
        subview->draw();
}

ViewController::~ViewController() {
    for (const auto& child : children_)
        child->parent_ = nullptr;
}

View& ViewController::view() {
    if (!view_) {
        // An override of `loadView` must not call `view()`: `view_` is still null and the call
        // would recurse.
        view_ = loadView();
        if (!view_) view_ = std::make_unique<View>();
        // Runs with `view_` set, so it may call `view()`.
        viewDidLoad();
    }
    return *view_;
}

std::unique_ptr<View> ViewController::loadView() {
    return std::make_unique<View>();
}

void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
    if (!child || child.get() == this) return;
    // The by-value `child` holds a reference, so leaving the former parent cannot destroy it.
    child->removeFromParentViewController();
    child->parent_ = this;
    children_.push_back(std::move(child));
}

void ViewController::removeFromParentViewController() {
    if (parent_ == nullptr) return;
    auto& siblings = parent_->children_;
    parent_ = nullptr;
    // The parent's reference may be the last one: let go of it last.
    std::shared_ptr<ViewController> keep;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
        if (it->get() == this) {
            // `keep` is released on return, which may destroy this object; no member may be used
            // after the loop.
            keep = std::move(*it);
            siblings.erase(it);
            break;
        }
    }
}

} // namespace ui
