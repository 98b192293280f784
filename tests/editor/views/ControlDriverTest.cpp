// The panel controls in a headless window on the real model: a slider press
// jumps and a drag follows, a double-click or an Alt-click returns to the
// loaded value, a pop-up pick sets its value.
#include "RemoteModelFixture.h"

#include "EditableNumber.h"
#include "EnvelopeGraph.h"
#include "EnvelopeGraphView.h"
#include "KitFonts.h"
#include "PanelEditorView.h"
#include "ParamSliderView.h"
#include "PopupView.h"
#include "StereoRows.h"
#include "ValueEntryCenter.h"
#include "ValueInputMonitor.h"
#include "model/SynthMode.h"

#include "MatrixParameterInfo.h"
#include "ui/Accessibility.h"
#include "ui/HeadlessWindow.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using remotemodeltest::RemoteModelTest;

class ParamSliderDriverTest : public RemoteModelTest {
protected:
    void SetUp() override {
        RemoteModelTest::SetUp();
        ValueInputMonitor::shared().resetForTesting();
        ValueEntryCenter::shared().endTyping();
        model = makeEmbedded();
        record(*model);
        p = model->parameter(45); // −63..63
        ASSERT_NE(p, nullptr);
        model->setValue(*p, 0);
        settle();
        model->snapshotLoaded();
    }
    void TearDown() override {
        ValueEntryCenter::shared().endTyping();
        ValueInputMonitor::shared().resetForTesting();
        model.reset();
        RemoteModelTest::TearDown();
    }
    void drawSlider() {
        ImGui::SetCursorPos(ImVec2(10, 10));
        ParamSliderView::draw(*model, *p, 138); // 126 usable: one point per step
    }
    void post(ui::HeadlessWindow& w, ui::EventType type, double x, double y) {
        ui::Event e;
        e.type = type;
        e.x = x;
        e.y = y;
        w.post(e);
        w.settle();
    }
    std::shared_ptr<RemoteModel> model;
    const MatrixParameterInfo* p = nullptr;
};

TEST_F(ParamSliderDriverTest, APressJumpsAndADragFollowsPastTheEnd) {
    ui::HeadlessWindow window(300, 60, [&] { drawSlider(); });
    window.frame();
    // The slider's x runs from 10; its value 0 sits at 10 + 69.
    post(window, ui::EventType::leftMouseDown, 10 + 89, 18);
    EXPECT_EQ(model->value(*p), 20);
    post(window, ui::EventType::mouseMoved, 10 + 49, 18);
    EXPECT_EQ(model->value(*p), -20);
    post(window, ui::EventType::mouseMoved, 500, 40); // past the end, below the slider
    EXPECT_EQ(model->value(*p), 63);
    post(window, ui::EventType::leftMouseUp, 500, 40);
    post(window, ui::EventType::mouseMoved, 10 + 69, 18); // released: no change
    EXPECT_EQ(model->value(*p), 63);
    settle();
    EXPECT_FALSE(sent.empty());
}

TEST_F(ParamSliderDriverTest, ADoubleClickReturnsToTheLoadedValue) {
    // The second press of each: where it ends, in slider coordinates. A hand
    // that moves while the second press is held leaves the reset standing.
    for (const double release : {120.0, 122.0}) {
        SCOPED_TRACE(release);
        model->setValue(*p, 5);
        ui::HeadlessWindow window(300, 60, [&] { drawSlider(); });
        window.frame();
        window.click(10 + 120, 18);
        window.settle();
        post(window, ui::EventType::leftMouseDown, 10 + 120, 18);
        post(window, ui::EventType::mouseMoved, 10 + release, 18);
        post(window, ui::EventType::leftMouseUp, 10 + release, 18);
        EXPECT_EQ(model->value(*p), 0);
        // A later press drags again.
        queue().advanceBy(foundation::secondsToNanoseconds(1));
        post(window, ui::EventType::leftMouseDown, 10 + 89, 18);
        EXPECT_EQ(model->value(*p), 20);
        post(window, ui::EventType::leftMouseUp, 10 + 89, 18);
    }
}

TEST_F(ParamSliderDriverTest, APopupPickAndAnAltClickBackToTheLoadedValue) {
    const MatrixParameterInfo* keyMode = model->parameter(48);
    ASSERT_NE(keyMode, nullptr);
    const std::int64_t loadedKeyMode = model->loadedValue(*keyMode);
    const std::size_t pick = loadedKeyMode == 2 ? 1 : 2;
    const std::vector<std::string> shortTitles = {"Reassign", "Rotate", "Unison", "Re w/ROB"};
    ui::HeadlessWindow window(300, 200, [&] {
        ImGui::SetCursorPos(ImVec2(10, 10));
        PopupView::draw(*model, *keyMode, 92, shortTitles);
    });
    window.frame();
    // Alt-click: back to the loaded value, no menu.
    model->setValue(*keyMode, static_cast<std::int64_t>(pick));
    ui::Modifiers alt;
    alt.alt = true;
    window.click(40, 18, alt);
    window.settle();
    EXPECT_EQ(model->value(*keyMode), loadedKeyMode);
    EXPECT_FALSE(window.context().menus().showing());

    // A click: the titles as a menu, the current one checked; a pick sets it.
    window.click(40, 18);
    window.settle();
    const ui::Menu* menu = window.context().menus().menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->items.size(), 4u);
    EXPECT_EQ(menu->items[0].title, "Reassign");
    EXPECT_TRUE(menu->items[static_cast<std::size_t>(loadedKeyMode)].checked);
    ASSERT_TRUE(window.context().menus().choose({pick}));
    window.settle();
    EXPECT_EQ(model->value(*keyMode), static_cast<std::int64_t>(pick));
}

TEST_F(ParamSliderDriverTest, AWheelNotchStepsTheSliderUnderThePointer) {
    model->setValue(*p, 10);
    ui::HeadlessWindow window(300, 60, [&] { drawSlider(); });
    window.frame();
    window.moveMouse(10 + 30, 18);
    window.settle();
    window.wheel(10 + 30, 18, 1.0);
    window.settle();
    window.settle();
    // One notch over 127 values: a step of 127 / 32, rounded down.
    EXPECT_EQ(model->value(*p), 10 + 3);
}

TEST_F(ParamSliderDriverTest, AnEnvelopeDragMovesTheGrabbedDot) {
    std::array<const MatrixParameterInfo*, 5> params{};
    envelope::Values values{};
    for (std::size_t i = 0; i < 5; ++i) {
        params[i] = model->parameter(50 + static_cast<std::int64_t>(i));
        ASSERT_NE(params[i], nullptr);
        model->setValue(*params[i], 20);
        values[i] = 20;
    }
    ui::HeadlessWindow window(300, 140, [&] {
        ImGui::SetCursorPos(ImVec2(10, 10));
        EnvelopeGraphView::draw(*model, params, 224);
    });
    window.frame();
    const envelope::Points pts = envelope::points(224, values);
    const double x = 10 + pts.p[5].x + 2;
    const double y = 10 + pts.p[5].y;
    post(window, ui::EventType::mouseMoved, x, y);
    post(window, ui::EventType::leftMouseDown, x, y);
    post(window, ui::EventType::mouseMoved, 290, y);
    post(window, ui::EventType::leftMouseUp, 290, y);
    EXPECT_EQ(model->value(*params[4]), 63);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(model->value(*params[i]), 20) << i;
}

TEST_F(ParamSliderDriverTest, TheMixerSliderOfThePanelEditorDragsOnlyItsParameter) {
    const MatrixParameterInfo* mix = model->parameter(20);
    ASSERT_NE(mix, nullptr);
    model->setValue(*mix, 10);
    std::map<std::int64_t, std::int64_t> before;
    for (const auto& [byte, state] : model->states())
        before[byte] = state->value.get();
    float sliderX = 0;
    float sliderY = 0;
    std::array<float, 2> widths{};
    ui::HeadlessWindow window(1100, 1400, [&] {
        ImGui::SetCursorPos(ImVec2(0, 0));
        PanelEditorView::draw(*model);
        // The MIXER panel heads column 2: its slider follows the caption
        // "DCO-2", in a line centred on the number's height.
        using namespace controlkit;
        sliderX = 10 + 300 + 8 + 8 + textWidth(kCaptionFont, "DCO-2") + 6;
        sliderY = 10 + 8 + lineHeight(kTitleFont) + 4 + EditableNumber::layoutHeight() / 2;
        widths = {EditableNumber::layoutWidth("p20"), EditableNumber::layoutWidth("p21")};
    });
    window.frame();
    window.frame();
    post(window, ui::EventType::mouseMoved, sliderX + 60, sliderY);
    post(window, ui::EventType::leftMouseDown, sliderX + 60, sliderY);
    post(window, ui::EventType::mouseMoved, sliderX + 400, sliderY);
    post(window, ui::EventType::leftMouseUp, sliderX + 400, sliderY);
    EXPECT_EQ(model->value(*mix), mix->maxValue());
    for (const auto& [byte, state] : model->states())
        if (byte != mix->byte()) {
            EXPECT_EQ(state->value.get(), before[byte]) << "byte " << byte;
        }

    // A right-click over the slider types the number of its line.
    window.moveMouse(sliderX + 20, sliderY);
    window.settle();
    window.rightClick(sliderX + 20, sliderY);
    for (int i = 0; i < 4; ++i) {
        window.settle();
        queue().runUntilIdle();
    }
    EXPECT_EQ(ValueEntryCenter::shared().editing.get(), std::optional<std::string>("p20"));
    // Its line makes room for the text field, in this window only.
    window.frame();
    EXPECT_FLOAT_EQ(widths[0], 34);
    EXPECT_FLOAT_EQ(widths[1], 28);
    float elsewhere = 0;
    ui::HeadlessWindow other(100, 100, [&] { elsewhere = EditableNumber::layoutWidth("p20"); });
    other.frame();
    EXPECT_FLOAT_EQ(elsewhere, 28);
    window.type("17");
    window.settle();
    window.pressKey(ui::Key::enter);
    window.settle();
    EXPECT_EQ(model->value(*mix), 17) << "the MIXER number took the typed value";
    EXPECT_FLOAT_EQ(widths[0], 28);
}

// The switches of the panels read out as buttons: a bit switch by its
// caption, a bit toggle by its parameter's name. A click on DCO 2's NOISE
// switches bit 2 of its parameter and leaves the waveform bits alone.
TEST_F(ParamSliderDriverTest, TheNoiseSwitchChangesOnlyItsBit) {
    const MatrixParameterInfo* waves = model->parameter(16);
    ASSERT_NE(waves, nullptr);
    model->setValue(*waves, 0b001);
    ui::HeadlessWindow window(1100, 1400, [&] {
        ImGui::SetCursorPos(ImVec2(0, 0));
        PanelEditorView::draw(*model);
    });
    window.frame();
    window.frame();
    const auto buttons = [&](const std::string& label) {
        std::vector<ui::AccessibilityElement> found;
        for (const ui::AccessibilityElement& e : window.context().accessibilityElements())
            if (e.role == ui::AccessibilityRole::button && e.label == label) found.push_back(e);
        return found;
    };
    EXPECT_EQ(buttons("Pitchbend").size(), 3u); // DCO 1, DCO 2, VCF
    EXPECT_EQ(buttons("Keyboard").size(), 2u);  // DCO 2, VCF
    // DCO 1's two waveform switches (their parameter has the same name), then
    // DCO 2's pulse and wave-shape switches and NOISE.
    const std::vector<ui::AccessibilityElement> onWaves = buttons(waves->name());
    ASSERT_EQ(onWaves.size(), 5u);
    EXPECT_EQ(onWaves[2].value, "On");
    EXPECT_EQ(onWaves[3].value, "Off");
    const ui::AccessibilityElement& noise = onWaves[4];
    EXPECT_EQ(noise.value, "Off");
    window.click(noise.x + noise.width / 2, noise.y + noise.height / 2);
    window.settle();
    EXPECT_EQ(model->value(*waves), 0b101);
    window.settle();
    EXPECT_EQ(buttons(waves->name())[4].value, "On");
}

// The panels draw again whenever what they show changes, whoever changed it:
// a parameter (a dump from the synthesizer, the engine's poll), the mode
// that shows the stereo rows, the extension values the destinations offer.
TEST_F(ParamSliderDriverTest, ThePanelsDrawAgainWhenTheModelChanges) {
    auto remote = makeRemote("OG");
    ui::HeadlessWindow window(1100, 1400, [&] {
        ImGui::SetCursorPos(ImVec2(0, 0));
        PanelEditorView::draw(*remote);
    });
    const auto autoPanShows = [&] {
        for (const ui::AccessibilityElement& e : window.context().accessibilityElements())
            if (e.label == stereorows::kAutoPanHelp) return true;
        return false;
    };
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"the MIXER balance", [&] { remote->setValue(*remote->parameter(20), 40); }},
        {"an envelope's attack", [&] { remote->setValue(*remote->parameter(51), 12); }},
        {"a route's amount", [&] { remote->setValue(*remote->busParameter(3, 2), -9); }},
        {"a bit of a switch", [&] { remote->setParameterBit(*remote->parameter(16), 2, true); }},
        {"the SYNC selector", [&] { remote->setValue(*remote->parameter(2), 3); }},
        {"the mode", [&] { remote->mode.set(SynthMode::quell); }},
        {"the extension values", [&] { remote->capabilities().extensions.set(false); }},
        {"the spread", [&] { remote->setStereoWidth(17); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // Drawn, and a switch that moved has arrived.
        window.settle();
        queue().advanceBy(foundation::secondsToNanoseconds(1));
        window.settle();
        ASSERT_EQ(window.context().nextFrameDeadline(), std::nullopt) << "at rest";
        change.apply();
        EXPECT_NE(window.context().nextFrameDeadline(), std::nullopt);
    }
    window.settle();
    EXPECT_TRUE(autoPanShows()) << "the quell mode shows the stereo rows";
}

} // namespace
