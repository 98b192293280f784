#include "EditableNumber.h"
#include "ScrollableLED.h"
#include "ValueEntryCenter.h"
#include "ValueInputModifier.h"
#include "ValueInputMonitor.h"

#include "library/EndTextEditing.h"

#include "foundation/MainQueue.h"
#include "ui/HeadlessWindow.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

namespace {

using foundation::MainQueue;

// A parameter row as a panel draws it: a slider area with its value target
// and, in the same ID scope, the number that shows the value.
struct Row {
    explicit Row(std::string k) : key(std::move(k)) {}
    std::string key;
    std::int64_t value = 10;
    ClosedRange range{0, 127};
    bool discrete = false;
    bool withKey = true;
    std::vector<std::int64_t> sets;
    bool typing = false;
    bool rightClickReachedControl = false;

    void draw(float y) {
        ImGui::PushID(key.c_str());
        ImGui::SetCursorPos(ImVec2(10, y));
        ImGui::InvisibleButton("slider", ImVec2(100, 16), ImGuiButtonFlags_MouseButtonRight);
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) rightClickReachedControl = true;
        ValueInputTarget target;
        target.value = [this] { return value; };
        target.range = range;
        target.discrete = discrete;
        if (withKey) target.entryKey = key;
        target.set = [this](std::int64_t v) {
            value = v;
            sets.push_back(v);
        };
        ValueInputModifier::apply(target);
        ImGui::SetCursorPos(ImVec2(120, y));
        typing = EditableNumber::draw(key, value, range, target.set);
        ImGui::PopID();
    }
};

class ValueEntryDriver : public ::testing::Test {
protected:
    ValueEntryDriver() {
        queue_.useVirtualClock(1'000'000'000);
        MainQueue::setSharedForTesting(&queue_);
        ValueInputMonitor::shared().resetForTesting();
        ValueEntryCenter::shared().endTyping();
    }
    ~ValueEntryDriver() override {
        ValueEntryCenter::shared().endTyping();
        ValueInputMonitor::shared().resetForTesting();
        MainQueue::setSharedForTesting(nullptr);
    }
    // Frames and main-queue turns until both are quiet.
    void settle(ui::HeadlessWindow& w) {
        for (int i = 0; i < 6; ++i) {
            w.settle();
            queue_.runUntilIdle();
        }
    }
    void advance(double seconds) { queue_.advanceBy(foundation::secondsToNanoseconds(seconds)); }
    MainQueue queue_;
};

TEST_F(ValueEntryDriver, TheWheelOverAValueMovesItByTheRangesFactor) {
    Row slider("p20");
    Row popup("popup");
    popup.discrete = true;
    popup.withKey = false;
    popup.range = {0, 127};
    ui::HeadlessWindow window(300, 200, [&] {
        slider.draw(10);
        popup.draw(50);
    });
    window.frame();
    window.wheel(50, 18, 1.0); // nothing hovered yet: no change
    settle(window);
    EXPECT_TRUE(slider.sets.empty());
    window.moveMouse(50, 18);
    settle(window);
    ASSERT_TRUE(ValueInputMonitor::shared().hovered().has_value());
    window.wheel(50, 18, 1.0);
    window.wheel(50, 18, 1.0, ui::Modifiers{true});
    window.wheel(50, 18, -0.3);
    settle(window);
    EXPECT_EQ(slider.sets, (std::vector<std::int64_t>{13, 14, 11}));
    window.moveMouse(50, 58);
    settle(window);
    window.wheel(50, 58, 1.0);
    settle(window);
    EXPECT_EQ(popup.sets, (std::vector<std::int64_t>{11}));
    // The wheel over a value is taken: no ImGui window scrolled by it.
    EXPECT_FALSE(window.context().scrolls().wantsFrame());
}

TEST_F(ValueEntryDriver, RightClickTypesReturnCommitsAndEscapeCancels) {
    Row slider("p20");
    Row popup("popup");
    popup.withKey = false;
    popup.discrete = true;
    ui::HeadlessWindow window(300, 200, [&] {
        slider.draw(10);
        popup.draw(50);
    });
    window.frame();
    // A right-click over a control without an entry key reaches the control.
    window.rightClick(50, 58);
    settle(window);
    EXPECT_TRUE(popup.rightClickReachedControl);
    EXPECT_FALSE(ValueEntryCenter::shared().editing.get().has_value());

    // Over the slider it is swallowed and types in the slider's number.
    window.moveMouse(50, 18);
    settle(window);
    window.rightMouseDown(50, 18);
    window.rightMouseUp(50, 18);
    settle(window);
    EXPECT_FALSE(slider.rightClickReachedControl);
    EXPECT_TRUE(slider.typing);
    EXPECT_TRUE(window.context().textInputActive()); // focused on the next turn
    // The draft starts as the value; the user replaces it.
    for (int i = 0; i < 2; ++i)
        window.pressKey(ui::Key::backspace);
    window.type(" 42 ");
    window.pressKey(ui::Key::enter);
    settle(window);
    EXPECT_EQ(slider.sets, (std::vector<std::int64_t>{42}));
    EXPECT_FALSE(slider.typing);
    EXPECT_FALSE(ValueEntryCenter::shared().editing.get().has_value());

    // Escape ends typing and sets nothing, nor does the focus loss after it.
    window.rightClick(50, 18);
    settle(window);
    ASSERT_TRUE(slider.typing);
    window.type("9");
    window.pressKey(ui::Key::escape);
    settle(window);
    window.click(250, 150);
    settle(window);
    EXPECT_FALSE(slider.typing);
    EXPECT_EQ(slider.sets, (std::vector<std::int64_t>{42}));
}

TEST_F(ValueEntryDriver, AClickOnTheNumberTypesAndLosingTheFocusCommits) {
    Row slider("p20");
    ui::HeadlessWindow window(300, 200, [&] { slider.draw(10); });
    window.frame();
    window.click(140, 16);
    settle(window);
    ASSERT_TRUE(slider.typing);
    window.pressKey(ui::Key::backspace);
    window.pressKey(ui::Key::backspace);
    window.type("200");
    settle(window);
    window.click(250, 150); // elsewhere: the field loses the focus
    settle(window);
    EXPECT_FALSE(slider.typing);
    EXPECT_EQ(slider.sets, (std::vector<std::int64_t>{127})); // clamped
}

TEST_F(ValueEntryDriver, OnlyTheNumberThatStartedTypingTypes) {
    // A panel row and a performance knob of the same parameter: same key,
    // different scopes.
    Row panel("p21");
    Row knob("p21");
    ui::HeadlessWindow window(300, 200, [&] {
        ImGui::PushID("panel");
        panel.draw(10);
        ImGui::PopID();
        ImGui::PushID("knob");
        knob.draw(60);
        ImGui::PopID();
    });
    window.frame();
    window.click(140, 16);
    settle(window);
    EXPECT_TRUE(panel.typing);
    EXPECT_FALSE(knob.typing);
    window.click(250, 150); // the panel number loses the focus and commits
    settle(window);
    EXPECT_FALSE(panel.typing);
    EXPECT_FALSE(knob.typing);

    // A right-click over the knob's control types in the knob's number only.
    window.moveMouse(50, 68);
    settle(window);
    window.rightMouseDown(50, 68);
    window.rightMouseUp(50, 68);
    settle(window);
    EXPECT_TRUE(knob.typing);
    EXPECT_FALSE(panel.typing);
    window.pressKey(ui::Key::backspace);
    window.pressKey(ui::Key::backspace);
    window.type("5");
    window.pressKey(ui::Key::enter);
    settle(window);
    EXPECT_EQ(knob.sets, (std::vector<std::int64_t>{5}));
    EXPECT_TRUE(panel.sets.empty());

    // A key set without an owner lets both type, as before.
    ValueEntryCenter::shared().editing = std::optional<std::string>("p21");
    settle(window);
    EXPECT_TRUE(panel.typing);
    EXPECT_TRUE(knob.typing);
}

TEST_F(ValueEntryDriver, AHoverBelongsToItsWindow) {
    Row a("p20");
    Row b("p20");
    ui::HeadlessWindow first(300, 200, [&] { a.draw(10); });
    ui::HeadlessWindow second(300, 200, [&] { b.draw(10); });
    first.frame();
    second.frame();
    first.moveMouse(50, 18);
    settle(first);
    ASSERT_EQ(ValueInputMonitor::shared().hovered()->window, first.id());
    // The other window's scroll and right-click go to that window unchanged.
    second.wheel(300, 300, 1.0);
    second.rightClick(290, 190);
    settle(second);
    EXPECT_TRUE(a.sets.empty());
    EXPECT_FALSE(a.typing);
    EXPECT_FALSE(b.typing);
    EXPECT_FALSE(ValueEntryCenter::shared().editing.get().has_value());
    first.wheel(50, 18, 1.0);
    settle(first);
    EXPECT_EQ(a.sets, (std::vector<std::int64_t>{13}));
}

TEST_F(ValueEntryDriver, ALateHoverEndLeavesTheNewHoverAndADisappearedControlReleasesIt) {
    ValueInputMonitor& monitor = ValueInputMonitor::shared();
    ValueInputTarget target;
    target.range = {0, 10};
    monitor.hover(1, target, 7);
    monitor.hover(2, target, 7);
    monitor.hover(1, std::nullopt); // A's late end
    ASSERT_TRUE(monitor.hovered().has_value());
    EXPECT_EQ(monitor.hovered()->id, 2u);
    EXPECT_TRUE(monitor.monitor().has_value());

    bool shown = true;
    Row row("p3");
    ui::HeadlessWindow window(300, 200, [&] {
        if (shown) row.draw(10);
    });
    window.frame();
    window.moveMouse(50, 18);
    settle(window);
    ASSERT_EQ(monitor.hovered()->window, window.id());
    shown = false;
    window.frame();
    EXPECT_FALSE(monitor.hovered().has_value());
}

TEST_F(ValueEntryDriver, ANumberThatGoesWhileTypingEndsTypingWithoutAChange) {
    Row row("p9");
    bool shown = true;
    ui::HeadlessWindow window(300, 200, [&] {
        if (shown) row.draw(10);
    });
    window.frame();
    window.click(140, 16);
    settle(window);
    ASSERT_TRUE(row.typing);
    window.type("5");
    settle(window);
    shown = false;
    settle(window);
    EXPECT_FALSE(ValueEntryCenter::shared().editing.get().has_value());
    EXPECT_TRUE(row.sets.empty());
    shown = true;
    window.context().requestFrame();
    settle(window);
    EXPECT_FALSE(row.typing); // back in display mode
}

TEST_F(ValueEntryDriver, EndTextEditingCommitsANumberOfAnotherWindowBeforeTheAction) {
    Row row("p20");
    std::vector<std::string> log;
    ui::HeadlessWindow editor(300, 200, [&] { row.draw(10); });
    ui::HeadlessWindow other(300, 200, [&] {
        if (ImGui::Button("Load", ImVec2(80, 30))) {
            endTextEditing();
            log.push_back("load with " + std::to_string(row.value));
        }
    });
    editor.frame();
    other.frame();
    editor.click(140, 16);
    settle(editor);
    editor.pressKey(ui::Key::backspace);
    editor.pressKey(ui::Key::backspace);
    editor.type("77");
    settle(editor);
    other.click(20, 10);
    settle(other);
    settle(editor);
    EXPECT_EQ(log, (std::vector<std::string>{"load with 77"}));
    EXPECT_FALSE(row.typing);
    EXPECT_FALSE(editor.context().textInputActive());
}

TEST_F(ValueEntryDriver, TheLEDDialsADigitAndLoadsOnceAfterTheLastStep) {
    std::vector<int> selected;
    ScrollableLED led;
    led.program = 42;
    led.count = 1000;
    led.size = 26;
    led.label = [](int p) {
        char text[8];
        std::snprintf(text, sizeof text, "%03d", p);
        return std::string(text);
    };
    led.select = [&](int p) { selected.push_back(p); };
    ui::HeadlessWindow window(300, 100, [&] {
        ImGui::SetCursorPos(ImVec2(10, 10));
        led.draw();
    });
    window.frame();
    window.frame(); // the LED's font is in the atlas from here on
    // Digit 0 starts at 10 + 26 × 0.3 and is about 16 points wide.
    const double digit0 = 10 + 26 * 0.3 + 5;
    window.moveMouse(digit0, 24);
    settle(window);
    for (int i = 0; i < 3; ++i) {
        window.wheel(digit0, 24, 1.0);
        settle(window);
        advance(0.3);
    }
    EXPECT_TRUE(selected.empty());
    advance(0.11);
    settle(window);
    EXPECT_EQ(selected, (std::vector<int>{342}));

    // Dialling away and back loads nothing; a program change from elsewhere
    // keeps the dialled number until the load. A trackpad gesture of 12
    // points is one step.
    led.program = 342;
    settle(window);
    window.preciseScroll(digit0, 24, 12.0, ui::ScrollPhase::ended);
    settle(window);
    window.preciseScroll(digit0, 24, -12.0, ui::ScrollPhase::ended);
    settle(window);
    advance(0.5);
    settle(window);
    EXPECT_EQ(selected, (std::vector<int>{342}));
    window.preciseScroll(digit0, 24, 12.0, ui::ScrollPhase::ended);
    settle(window);
    led.program = 500;
    settle(window);
    window.preciseScroll(digit0, 24, -12.0, ui::ScrollPhase::ended);
    settle(window);
    advance(0.5);
    settle(window);
    EXPECT_EQ(selected, (std::vector<int>{342, 342}));
}

} // namespace
