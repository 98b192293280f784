#include "ui/Menu.h"
#include "foundation/MainQueue.h"
#include "ui/HeadlessWindow.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

namespace {

TEST(MenuPlacement, PutsTheCurrentRowUnderThePointerAsFarAsTheWindowAllows) {
    struct Case {
        std::size_t count;
        std::optional<std::size_t> current;
        float pointerY;
        float wantY, wantHeight, wantScroll;
    };
    // Rows of 20 points, padding 4, a window 400 points high, margin 6.
    const Case cases[] = {
        {5, 2, 200, 146, 108, 0},            // fits: row 2's middle at the pointer
        {5, std::nullopt, 200, 200, 108, 0}, // no current row: the top at the pointer
        {5, 0, 2, 6, 108, 0},                // clamped into the window
        {1200, 600, 200, 6, 388, 11820},     // tall: scrolled to bring row 600 under the pointer
        {1200, 0, 200, 6, 388, 0},           // cannot scroll above the first row
    };
    for (const Case& c : cases) {
        const ui::MenuPlacement p =
            ui::placeMenu(c.count, c.current, 20, 4, 120, 50, c.pointerY, 300, 400, 6);
        EXPECT_FLOAT_EQ(p.y, c.wantY) << c.count << " rows, pointer " << c.pointerY;
        EXPECT_FLOAT_EQ(p.height, c.wantHeight);
        EXPECT_FLOAT_EQ(p.scroll, c.wantScroll);
        if (c.current && c.count == 5) {
            // The current row's middle lies under the pointer when nothing clamps.
            if (c.pointerY > 100) {
                EXPECT_FLOAT_EQ(p.y + 4 + *c.current * 20 + 10, c.pointerY);
            }
        }
    }
    // Confined horizontally too.
    EXPECT_FLOAT_EQ(ui::placeMenu(3, 0, 20, 4, 120, 290, 100, 300, 400, 6).x, 174);
}

TEST(MenuPresenter, ChoosingAnItemRunsItsActionOnceAndClosesTheMenu) {
    foundation::MainQueue queue;
    queue.useVirtualClock();
    foundation::MainQueue::setSharedForTesting(&queue);
    std::vector<std::string> chosen;
    std::vector<ui::MenuItem> banks;
    for (int b = 0; b < 12; ++b) {
        std::vector<ui::MenuItem> items;
        for (int i = 0; i < 100; ++i) {
            const std::string name = "Patch ##" + std::to_string(b * 100 + i);
            items.push_back(ui::MenuItem::item(name, [&chosen, name] { chosen.push_back(name); }));
        }
        banks.push_back(ui::MenuItem::submenu("Bank " + std::to_string(b), std::move(items)));
    }
    ui::MenuItem off = ui::MenuItem::item(
        "Off", [&] { chosen.push_back("off"); }, false, false);
    ui::HeadlessWindow window(400, 300, [] {});
    {
        ui::Menu menu;
        menu.items = banks;
        menu.items.push_back(ui::MenuItem::divider());
        menu.items.push_back(off);
        window.context().menus().popUp(menu);
    }
    window.moveMouse(100, 100);
    window.settle();
    EXPECT_TRUE(window.context().menus().showing());
    EXPECT_FALSE(window.context().menus().choose({13})); // disabled
    EXPECT_FALSE(window.context().menus().choose({12})); // a divider
    EXPECT_TRUE(window.context().menus().choose({11, 42}));
    EXPECT_FALSE(window.context().menus().showing());
    EXPECT_EQ(chosen, (std::vector<std::string>{"Patch ##1142"}));

    // A flat menu of 1,200 items stays inside the window and draws.
    ui::Menu flat;
    for (int i = 0; i < 1200; ++i)
        flat.items.push_back(ui::MenuItem::item(std::to_string(i), [] {}));
    flat.current = 700;
    window.context().menus().popUp(flat);
    window.settle();
    ImGuiWindow* popup = nullptr;
    {
        ui::ContextScope scope(window.context());
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (w->Active && (w->Flags & ImGuiWindowFlags_Popup)) popup = w;
        ASSERT_NE(popup, nullptr);
        EXPECT_GE(popup->Pos.y, 0);
        EXPECT_LE(popup->Pos.y + popup->Size.y, 300);
        EXPECT_GT(popup->Scroll.y, 0);
    }
    foundation::MainQueue::setSharedForTesting(nullptr);
}

} // namespace
