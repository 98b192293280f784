/*
 * Drives user interface code through windows without a display: a test sends input, moves a
 * virtual clock and runs frames, then checks what the draw callback recorded. frame() draws once,
 * while settle() lets the window draw until it has come to rest. A window's context holds what
 * outlives a frame, such as scroll events, animations, retained objects and fonts, and its next
 * frame deadline tells whether another frame is wanted. Time moves through advance(), so delays
 * and animations can be checked at exact moments.
 */
#include "ui/HeadlessWindow.h"
#include "VirtualClockTest.h"
#include "foundation/MainQueue.h"
#include "ui/EventMonitor.h"
#include "ui/Menu.h"
#include "ui/Symbols.h"
#include "ui/Tooltip.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

namespace {

using foundation::MainQueue;

// Every test runs on a virtual clock of its own queue.
class HeadlessWindowTest : public vorn::testing::VirtualClockTest {
protected:
    void advance(double seconds) { queue_.advanceBy(foundation::secondsToNanoseconds(seconds)); }
};

TEST_F(HeadlessWindowTest, AClickAndTypedTextReachTheViewsFrameByFrame) {
    int pressed = 0;
    // ImGui writes into this buffer, whose 32 bytes include the closing zero. The string's own
    // size stays 32, which is why the text is compared through c_str().
    std::string text(32, '\0');
    ui::HeadlessWindow window(300, 200, [&] {
        ImGui::SetCursorPos(ImVec2(10, 10));
        if (ImGui::Button("Press", ImVec2(80, 24))) ++pressed;
        ImGui::SetCursorPos(ImVec2(10, 60));
        ImGui::SetNextItemWidth(120);
        ImGui::InputText("##field", text.data(), text.size());
    });
    // Lays the button out once, so that the click has something to hit.
    window.frame();
    // Press and release arrive together; the layer still shows ImGui both.
    window.click(40, 20);
    window.settle();
    EXPECT_EQ(pressed, 1);

    window.click(60, 70);
    window.settle();
    window.type("Ab✓");
    // The check mark is three bytes in UTF-8, but one backspace must remove all of it: "Ab✓"
    // becomes "Ab", then "Abc".
    window.pressKey(ui::Key::backspace);
    window.type("c");
    window.settle();
    EXPECT_STREQ(text.c_str(), "Abc");
    EXPECT_TRUE(window.context().textInputActive());
    window.context().endTextInput();
    window.settle();
    EXPECT_FALSE(window.context().textInputActive());
}

TEST_F(HeadlessWindowTest, AnIdleWindowAsksForNoFrame) {
    ui::HeadlessWindow window(100, 100, [] { ImGui::TextUnformatted("idle"); });
    window.settle();
    // An empty deadline means that no frame is wanted; moving the mouse must set one.
    EXPECT_FALSE(window.context().nextFrameDeadline().has_value());
    window.moveMouse(10, 10);
    EXPECT_TRUE(window.context().nextFrameDeadline().has_value());
}

TEST_F(HeadlessWindowTest, AModelChangeAsksForAFrame) {
    foundation::Published<int> program(42);
    int drawn = -1;
    ui::HeadlessWindow window(100, 100, [&] { drawn = program.get(); });
    const foundation::Subscription redraw = window.context().redrawOn(program);
    window.settle();
    EXPECT_FALSE(window.context().nextFrameDeadline().has_value());
    program = 43;
    window.settle();
    EXPECT_EQ(drawn, 43);
}

TEST_F(HeadlessWindowTest, MonitorsSeeEventsWithTheirWindowAndCanKeepThemFromTheViews) {
    std::vector<ui::WindowId> seen;
    bool consume = true;
    // The monitor is called for the event types in its mask, and returning true keeps an event
    // from the views.
    const auto token = ui::addLocalMonitorForEvents(ui::eventMaskOf(ui::EventType::rightMouseDown) |
                                                        ui::eventMaskOf(ui::EventType::scrollWheel),
                                                    [&](const ui::Event& e) {
                                                        seen.push_back(e.window);
                                                        return consume;
                                                    });
    bool rightClicked = false;
    ui::HeadlessWindow a(100, 100, [&] {
        ImGui::InvisibleButton("area", ImVec2(100, 100), ImGuiButtonFlags_MouseButtonRight);
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) rightClicked = true;
    });
    ui::HeadlessWindow b(100, 100, [] {});
    a.frame();
    a.rightClick(50, 50);
    b.wheel(5, 5, 1);
    a.settle();
    // The second window has not drawn a frame, yet its wheel event is here: monitors do not depend
    // on drawing.
    EXPECT_EQ(seen, (std::vector<ui::WindowId>{a.id(), b.id()}));
    EXPECT_NE(a.id(), b.id());
    EXPECT_FALSE(rightClicked);
    consume = false;
    a.rightClick(50, 50);
    a.settle();
    EXPECT_TRUE(rightClicked);
    // The callback refers to local variables of this test, so it has to be removed before they go
    // out of scope.
    ui::removeMonitor(token);
}

TEST_F(HeadlessWindowTest, ScrollEventsGoOneByOneToTheViewUnderThemAndEndAfterIdle) {
    std::vector<ui::Event> taken;
    ui::HeadlessWindow window(200, 200, [&] {
        // Removes and returns the events whose position lies in this area, so each one is recorded
        // a single time.
        for (const ui::Event& e : window.context().scrolls().take(0, 0, 100, 100))
            taken.push_back(e);
    });
    window.frame();
    window.preciseScroll(50, 50, 1.5);
    window.preciseScroll(50, 50, 2.5);
    window.preciseScroll(150, 150, 4); // outside: left for ImGui
    window.frame();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_DOUBLE_EQ(taken[0].scrollingDeltaY, 1.5);
    EXPECT_DOUBLE_EQ(taken[1].scrollingDeltaY, 2.5);
    // The gesture is still open, and frames must go on for its end to be noticed.
    EXPECT_TRUE(window.context().scrolls().wantsFrame());
    taken.clear();

    // X11 has no gesture phases: the layer ends a gesture after an idle time.
    window.preciseScroll(50, 50, 1);
    advance(ui::kScrollGestureIdleSeconds / 2);
    window.preciseScroll(50, 50, 1);
    // 1.4 idle times have passed since the first event but only 0.9 since the second. No end is
    // due yet, because each event starts the wait afresh.
    advance(ui::kScrollGestureIdleSeconds * 0.9);
    window.frame();
    ASSERT_EQ(taken.size(), 2u);
    // Now 1.1 idle times after the last event, so the next frame adds an ended event without any
    // movement.
    advance(ui::kScrollGestureIdleSeconds * 0.2);
    window.frame();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[2].phase, ui::ScrollPhase::ended);
    EXPECT_EQ(taken[2].scrollingDeltaY, 0);
}

struct Tracked {
    // Counts live objects, so a test can see when the context creates and destroys one.
    static inline int alive = 0;
    Tracked() { ++alive; }
    ~Tracked() { --alive; }
};

TEST_F(HeadlessWindowTest, RetainedStateLivesWhileItsViewIsDrawn) {
    bool shown = true;
    ui::HeadlessWindow window(100, 100, [&] {
        // The first call for an id creates the object and later calls find it again, so two frames
        // leave one alive. A frame that does not ask for it ends its life.
        if (shown) window.context().retained().get<Tracked>(7);
    });
    window.frame();
    window.frame();
    EXPECT_EQ(Tracked::alive, 1);
    shown = false;
    window.frame();
    EXPECT_EQ(Tracked::alive, 0);
}

TEST_F(HeadlessWindowTest, AnimationsEaseToTheirTargetAndKeepFramesComing) {
    float target = 0;
    float drawn = -1;
    ui::HeadlessWindow window(100, 100, [&] {
        drawn = window.context().animations().value(1, target, 0.2, ui::Easing::easeOut,
                                                    window.context().now());
    });
    // A value seen for the first time starts at its target, so nothing moves yet.
    window.settle();
    EXPECT_EQ(drawn, 0);
    target = 1;
    // The animation starts at the time of the frame that first sees the new target, so this frame
    // has to run before the clock moves.
    window.frame();
    EXPECT_TRUE(window.context().nextFrameDeadline().has_value());
    advance(0.1);
    window.frame();
    EXPECT_GT(drawn, 0.5f); // ease-out: past half way at half time
    EXPECT_LT(drawn, 1.0f);
    // 0.3 seconds in all, past the duration of 0.2: the value must equal the target exactly and
    // stop asking for frames.
    advance(0.2);
    window.settle();
    EXPECT_EQ(drawn, 1.0f);
    EXPECT_FALSE(window.context().nextFrameDeadline().has_value());
}

TEST_F(HeadlessWindowTest, HelpTextShowsAfterTheHoverDelay) {
    bool tooltipShown = false;
    ui::HeadlessWindow window(200, 100, [&] {
        ImGui::Button("Info", ImVec2(60, 20));
        ui::helpText("Click to type a value");
        // ImGui keeps a window's record after it was last shown, so finding it is not enough;
        // Active tells that it is in use now. Before the first tooltip there is no record at all.
        tooltipShown = ImGui::FindWindowByName("##Tooltip_00") != nullptr &&
                       ImGui::FindWindowByName("##Tooltip_00")->Active;
    });
    window.moveMouse(10, 10);
    window.settle();
    EXPECT_FALSE(tooltipShown);
    const auto deadline = window.context().nextFrameDeadline();
    ASSERT_TRUE(deadline.has_value());
    // The frame must be due when the delay ends and not at once; up to 20 ms of the delay may
    // already have passed.
    EXPECT_GE(*deadline - queue_.now(),
              foundation::secondsToNanoseconds(ui::kTooltipDelaySeconds) - 20'000'000);
    advance(ui::kTooltipDelaySeconds);
    window.frame();
    window.frame();
    EXPECT_TRUE(tooltipShown);
}

TEST_F(HeadlessWindowTest, FontsCoverTheEditorsTextsAndEverySizeAskedFor) {
    ui::HeadlessWindow window(100, 100, [&] {
        window.context().fonts().get({40, ui::FontWeight::medium, ui::FontDesign::monospaced});
    });
    window.frame();
    // Asking for a size that is not loaded only notes the wish; the following frame builds the
    // font.
    EXPECT_TRUE(window.context().fonts().needsRebuild());
    window.frame();
    EXPECT_FALSE(window.context().fonts().needsRebuild());
    const ui::FontFace led =
        window.context().fonts().face({40, ui::FontWeight::medium, ui::FontDesign::monospaced});
    ASSERT_NE(led.font, nullptr);
    // Sizes are em sizes, as the platform's: a digit of DejaVu Sans Mono is
    // 0.602 em wide, its line 1.164 em high.
    EXPECT_NEAR(led.font->CalcTextSizeA(led.size, FLT_MAX, 0, "0").x, 24.08, 0.1);
    // ImGui measures a font by its line height, so an em size of 40 becomes 40 × 1.164 = 46.56,
    // while the digit above is 40 × 0.602 = 24.08 wide.
    EXPECT_NEAR(led.size, 46.56, 0.05);
    EXPECT_TRUE(window.context().fonts().covers("✓ – “Pad” … 0 · Top 100 → Łódź Ærø −3"));
}

TEST_F(HeadlessWindowTest, EveryNamedSymbolDraws) {
    std::vector<std::string> failed;
    ui::HeadlessWindow window(100, 100, [&] {
        for (std::string_view name : ui::symbolNames())
            if (!ui::symbol(name, 16, IM_COL32_BLACK)) failed.emplace_back(name);
        // An unknown name must report false rather than draw something in its place.
        if (ui::symbol("no.such.symbol", 16, IM_COL32_BLACK)) failed.emplace_back("unknown drew");
    });
    window.frame();
    // The text after << is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(failed.empty()) << failed.front();
    // Fixes the number of names, so adding or removing a symbol has to be matched here.
    EXPECT_EQ(ui::symbolNames().size(), 14u);
}

TEST_F(HeadlessWindowTest, TwoWindowsKeepApartImGuiStates) {
    int aFrames = 0;
    int bFrames = 0;
    ui::HeadlessWindow a(100, 100, [&] {
        ++aFrames;
        // Checked while drawing, since a window's ImGui context is current only then.
        EXPECT_EQ(ImGui::GetIO().DisplaySize.x, 100);
    });
    ui::HeadlessWindow b(300, 100, [&] {
        ++bFrames;
        EXPECT_EQ(ImGui::GetIO().DisplaySize.x, 300);
    });
    a.frame();
    b.frame();
    a.frame();
    EXPECT_EQ(aFrames, 2);
    EXPECT_EQ(bFrames, 1);
    EXPECT_NE(a.context().imgui(), b.context().imgui());
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr); // restored after each frame
    const auto all = ui::Context::all();
    // Contexts are listed in order of creation, and those of earlier tests must be gone for the
    // count to be 2.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], &a.context());
}

} // namespace
