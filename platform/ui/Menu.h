#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Fonts;

// One entry of a menu built by a view's logic: an item with a text, a check
// mark and an enabled state, a divider, or a submenu. Plain data: tests read a
// menu without a display; the window's menu presenter draws it.
struct MenuItem {
    enum class Kind { item, divider, submenu };

    Kind kind = Kind::item;
    std::string title;
    bool checked = false;
    bool enabled = true;
    std::function<void()> action; // items: run when chosen
    std::vector<MenuItem> items;  // submenus: their entries

    static MenuItem item(std::string title, std::function<void()> action, bool checked = false,
                         bool enabled = true);
    static MenuItem divider();
    static MenuItem submenu(std::string title, std::vector<MenuItem> items);
};

struct Menu {
    std::vector<MenuItem> items;
    // The entry placed under the pointer when the menu pops up (the current
    // choice); none: the menu's top-left corner at the pointer.
    std::optional<std::size_t> current;
    float fontSize = 0; // points; 0: the window's standard font
};

// Menus popped up at the mouse in one window. A menu is at most as high as
// the window allows (less a margin) and scrolls past that; it is moved to
// stay inside the window, which it cannot leave. Main thread; one per `Context`.
class MenuPresenter {
public:
    // Opens `menu` at the pointer at the next frame; replaces a shown menu.
    void popUp(Menu menu);
    bool showing() const noexcept { return shown_ || pending_; }
    const Menu* menu() const noexcept { return showing() ? &menu_ : nullptr; }
    // Chooses the entry at `path` (indexes into items and submenus) as a
    // click would: closes the menu and runs its action. False when the path
    // names no enabled item. For tests and keyboard use.
    bool choose(const std::vector<std::size_t>& path);
    void close();

    // Called by the context at the end of each frame's views.
    void draw();
    // Set by the context: asks its window for a frame.
    std::function<void()> requestFrame;
    // Set by the context: the window's fonts, for menus with a size of their own.
    Fonts* fonts = nullptr;

private:
    void drawShown();

    Menu menu_;
    bool pending_ = false;
    bool shown_ = false;
    int scrollFrames_ = 0; // frames left that place the scroll (content is measured late)
    float anchorX_ = 0;
    float anchorY_ = 0;
    std::function<void()> chosen_;
};

// Geometry of a popped-up menu inside a window (all in points).
struct MenuPlacement {
    float x = 0;
    float y = 0;
    float height = 0; // visible height
    float scroll = 0; // how far the list is scrolled
};
// Places a menu of `count` rows of `rowHeight` (plus `padding` above and
// below) so that row `current` lies under the pointer at (`pointerX`,
// `pointerY`) as far as the window (`windowWidth` × `windowHeight`, less
// `margin` on every side) allows.
MenuPlacement placeMenu(std::size_t count, std::optional<std::size_t> current, float rowHeight,
                        float padding, float width, float pointerX, float pointerY,
                        float windowWidth, float windowHeight, float margin);

} // namespace ui
