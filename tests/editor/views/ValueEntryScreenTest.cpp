/*
 * Runs value entry end to end in a real window on a virtual X display: XTest sends wheel, button
 * and key events, and the callbacks of the slider target and the program LED record what comes
 * out. One thread both injects the events and turns the run loop, so each step must run the loop
 * before it can check anything. The steps build on each other: the wheel leaves 13 in the row, and
 * typing replaces that before the LED is checked and dialled. The monitor and the typing session
 * are shared singletons, so they are cleared before the window opens.
 */
#include "VirtualDisplay.h"

#include "EditableNumber.h"
#include "ScrollableLED.h"
#include "ValueEntryCenter.h"
#include "ValueInputModifier.h"
#include "ValueInputMonitor.h"

#include "ui/Colors.h"
#include "ui/RunLoop.h"
#include "ui/Symbols.h"
#include "ui/Window.h"

#include <gtest/gtest.h>
#include <imgui.h>

// After GoogleTest: Xlib's macros would break its headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

namespace {

// A real editor window with a parameter row, the program LED and the
// symbols, driven with XTest as a user would.
TEST(ValueEntryScreen, ScrollingTypingAndDiallingInARealWindow) {
    VirtualDisplay display;
    if (!display.running()) GTEST_SKIP() << "No virtual display: " << display.whyNot();
    ValueInputMonitor::shared().resetForTesting();
    ValueEntryCenter::shared().endTyping();
    ui::PollRunLoop loop;
    ui::WindowSystem::shared().setRunLoop(&loop);

    // The frame and target lambdas capture these locals by reference, so they must outlive the
    // window.
    std::int64_t value = 10;
    std::vector<std::int64_t> sets;
    std::vector<int> selected;
    ScrollableLED led;
    led.program = 42;
    led.count = 1000;
    led.size = 40;
    led.height = 60;
    led.sidePadding = 0.15f;
    led.mark = "*";
    led.reservesMark = true;
    led.label = [](int p) {
        char text[8];
        std::snprintf(text, sizeof text, "%03d", p);
        return std::string(text);
    };
    led.select = [&](int p) { selected.push_back(p); };

    auto window = ui::Window::create({"Value entry", 420, 160, std::nullopt}, [&] {
        ImGui::PushID("row");
        ImGui::SetCursorPos(ImVec2(20, 20));
        ImGui::InvisibleButton("slider", ImVec2(160, 16));
        const ImVec2 min = ImGui::GetItemRectMin();
        ImDrawList* list = ImGui::GetWindowDrawList();
        list->AddRectFilled(ImVec2(min.x, min.y + 6), ImVec2(min.x + 160, min.y + 10),
                            ui::primaryColor(0.12f), 2);
        // The centre travels from 6 to 154, so the knob of radius 6 stays inside the 160 wide
        // slider. Value 10 puts it 6 + 10 / 127 * 148 = 17.7 from the left edge.
        const float knob = min.x + 6 + static_cast<float>(value) / 127 * 148;
        list->AddCircleFilled(ImVec2(knob, min.y + 8), 6, ui::accentColor());
        ValueInputTarget target;
        target.value = [&] { return value; };
        target.range = {0, 127};
        // EditableNumber::draw gets the same key below, which ties a right-click on the slider to
        // this row's number field.
        target.entryKey = "p20";
        target.set = [&](std::int64_t v) {
            value = v;
            sets.push_back(v);
        };
        // The draw list calls above add no ImGui item, so the slider button is still the last item
        // here.
        ValueInputModifier::apply(target);
        ImGui::SetCursorPos(ImVec2(190, 20));
        EditableNumber::draw("p20", value, target.range, target.set);
        ImGui::PopID();
        ImGui::SetCursorPos(ImVec2(20, 70));
        led.draw();
        ImGui::SetCursorPos(ImVec2(200, 90));
        for (std::string_view name : ui::symbolNames()) {
            ui::symbol(name, 14, ui::primaryColor());
            ImGui::SameLine(0, 2);
        }
    });
    ASSERT_NE(window, nullptr);
    Display* x = XOpenDisplay(display.name().c_str());
    ASSERT_NE(x, nullptr);
    auto pump = [&] {
        for (int i = 0; i < 10; ++i)
            loop.runOnce(0.02);
    };
    // The limit turns an effect that never comes into a failed assertion instead of a hang.
    auto until = [&](const std::function<bool()>& done) { return loop.runUntil(done, 20); };
    // The coordinates are relative to the window. XSync gets the warp to the server before the
    // loop runs, so the window has seen the motion when a button follows.
    auto moveTo = [&](int px, int py) {
        XWarpPointer(x, None, window->xid(), 0, 0, 0, 0, px, py);
        XSync(x, False);
        pump();
    };
    // X reports the wheel as buttons: a press and release of 4 is one notch up, and 3 is the right
    // button.
    auto press = [&](unsigned int button) {
        XTestFakeButtonEvent(x, button, True, CurrentTime);
        XTestFakeButtonEvent(x, button, False, CurrentTime);
        XSync(x, False);
    };
    auto key = [&](KeySym sym) {
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, sym), True, CurrentTime);
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, sym), False, CurrentTime);
        XSync(x, False);
    };
    pump();

    // The wheel over the slider: one notch moves 127 / 32 = 3.
    moveTo(60, 28);
    press(4);
    ASSERT_TRUE(until([&] { return !sets.empty(); }));
    EXPECT_EQ(sets, (std::vector<std::int64_t>{13}));

    // A right-click types in the row's number.
    press(3);
    ASSERT_TRUE(until([&] { return window->context().textInputActive(); }));
    // Two backspaces clear the two digits of 13, leaving only 55 to commit.
    key(XK_BackSpace);
    key(XK_BackSpace);
    key(XK_5);
    key(XK_5);
    key(XK_Return);
    ASSERT_TRUE(until([&] { return sets.size() == 2; }));
    // With 55 as the second set, the first typed 5 was not sent on its own; Return commits the
    // number.
    EXPECT_EQ(sets.back(), 55);

    const ui::Pixels pixels = window->capture();
    writeScreenshot("value-entry-window", pixels.width, pixels.height, pixels.rgba.data());
    // Both limits are lower bounds within the 56 * 78 = 4368 pixels scanned, which start just
    // inside the LED's corner at (20, 70). Window coordinates index the capture directly, one
    // pixel per unit.
    int plate = 0;
    int digits = 0;
    for (int py = 72; py < 128; ++py)
        for (int px = 22; px < 100; ++px) {
            const std::uint8_t* p =
                &pixels.rgba[(static_cast<std::size_t>(py) * pixels.width + px) * 4];
            if (p[0] < 10 && p[1] < 10 && p[2] < 10) ++plate;
            if (p[0] > 150 && p[1] < 110 && p[2] < 80) ++digits;
        }
    EXPECT_GT(plate, 1500);
    EXPECT_GT(digits, 100);

    // Dialling the hundreds digit loads 142 0.4 s after the step.
    moveTo(32, 100);
    // The pointer is over the leftmost digit, so one notch turns 042 into 142.
    press(4);
    ASSERT_TRUE(until([&] { return !selected.empty(); }));
    EXPECT_EQ(selected, (std::vector<int>{142}));

    XCloseDisplay(x);
    // The window goes first, while the loop and the captured locals still exist; then the shared
    // window system lets go of the local loop.
    window.reset();
    ui::WindowSystem::shared().setRunLoop(nullptr);
    ValueEntryCenter::shared().endTyping();
}

} // namespace
