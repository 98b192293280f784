// The panel editor in a real window under a virtual display, bound to a
// remote model whose synthesizer is the simulated Matrix-1000: a screenshot
// of every panel, and a drag sent with XTest that reaches the device.
#include "RemoteModelFixture.h"
#include "SimulatedMatrix.h"
#include "VirtualDisplay.h"

#include "EditableNumber.h"
#include "KitFonts.h"
#include "MatrixTitles.h"
#include "PanelEditorView.h"
#include "StereoRows.h"
#include "ValueEntryCenter.h"
#include "ValueInputMonitor.h"

#include "MatrixParameterInfo.h"
#include "MatrixProtocol.h"
#include "Patch.h"
#include "ui/Accessibility.h"
#include "ui/RunLoop.h"
#include "ui/Window.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// After GoogleTest: Xlib's macros would break its headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

using remotemodeltest::RemoteModelTest;

// The panel editor of `model` in a real window of the virtual display, with
// XTest input sent to it.
class PanelEditorScreenTest : public RemoteModelTest {
protected:
    void TearDown() override {
        if (x_) XCloseDisplay(x_);
        window_.reset();
        ui::WindowSystem::shared().setRunLoop(nullptr);
        ValueEntryCenter::shared().endTyping();
        ValueInputMonitor::shared().resetForTesting();
        RemoteModelTest::TearDown();
    }

    // Opens the window and draws until its first frame is up.
    bool open(RemoteModel& model, const std::function<void()>& measure = {}) {
        ValueInputMonitor::shared().resetForTesting();
        ValueEntryCenter::shared().endTyping();
        ui::WindowSystem::shared().setRunLoop(&loop_);
        window_ = ui::Window::create({"Panels", 1080, 1250, std::nullopt}, [this, &model, measure] {
            ImGui::SetCursorPos(ImVec2(0, 0));
            PanelEditorView::draw(model);
            if (measure) measure();
            ++frames_;
        });
        if (!window_) return false;
        x_ = XOpenDisplay(display_.name().c_str());
        if (!x_) return false;
        pump();
        if (!loop_.runUntil([this] { return frames_ > 0; }, 20)) return false;
        // A second frame, drawn with the fonts the first one asked for.
        window_->drawFrame();
        return true;
    }

    // A turn of the window's loop and of the model's queue, whose clock
    // moves on by a frame's time: the window draws its frames by that clock.
    void turn() {
        loop_.runOnce(0.02);
        queue().advanceBy(foundation::secondsToNanoseconds(0.02));
        queue().runUntilIdle();
    }

    void pump() {
        for (int i = 0; i < 10; ++i)
            turn();
    }

    // A press at (x, y), a move to (toX, y) and a release, in window points.
    void drag(int x, int y, int toX) {
        XWarpPointer(x_, None, window_->xid(), 0, 0, 0, 0, x, y);
        XSync(x_, False);
        pump();
        XTestFakeButtonEvent(x_, 1, True, CurrentTime);
        XSync(x_, False);
        pump();
        XWarpPointer(x_, None, window_->xid(), 0, 0, 0, 0, toX, y);
        XSync(x_, False);
        pump();
        XTestFakeButtonEvent(x_, 1, False, CurrentTime);
        XSync(x_, False);
    }

    // Waits for `condition`, running the window and the model's queue.
    bool waitFor(const std::function<bool()>& condition) {
        return loop_.runUntil(
            [&] {
                turn();
                return condition();
            },
            20);
    }

    void screenshot(const char* name) {
        const ui::Pixels pixels = window_->capture();
        writeScreenshot(name, pixels.width, pixels.height, pixels.rgba.data());
        // Every panel's tinted plate shows in its column.
        int tinted = 0;
        for (std::size_t i = 0; i + 3 < pixels.rgba.size(); i += 4)
            if (pixels.rgba[i] > 200 && pixels.rgba[i] < 250) ++tinted;
        EXPECT_GT(tinted, 100000) << name;
    }

    VirtualDisplay display_{1100, 1300};
    ui::PollRunLoop loop_;
    std::unique_ptr<ui::Window> window_;
    Display* x_ = nullptr;
    int frames_ = 0;
};

TEST_F(PanelEditorScreenTest, EveryPanelShowsAndADragReachesTheDevice) {
    if (!display_.running()) GTEST_SKIP() << "No virtual display: " << display_.whyNot();
    SimulatedMatrix device(SimulatedMatrix::Identity::matrix1000, "0120");
    auto model = makeRemote();
    model->hostSend = device.sendFunction();
    model->loadInitPatch();
    settle();
    const MatrixParameterInfo* mix = model->parameter(20);
    ASSERT_NE(mix, nullptr);

    float sliderX = 0;
    float sliderY = 0;
    ASSERT_TRUE(open(*model, [&] {
        // MIXER's line: caption, slider, caption, number, centred on the
        // number's height, under the panel's title.
        using namespace controlkit;
        sliderX = 10 + 300 + 8 + 8 + textWidth(kCaptionFont, "DCO-2") + 6;
        sliderY = 10 + 8 + lineHeight(kTitleFont) + 4 + EditableNumber::layoutHeight() / 2;
    }));
    screenshot("panel-editor");
    // No stereo rows on a Matrix-1000.
    for (const ui::AccessibilityElement& e : window_->context().accessibilityElements())
        EXPECT_NE(e.label, stereorows::kAutoPanHelp);

    drag(static_cast<int>(sliderX + 2), static_cast<int>(sliderY), static_cast<int>(sliderX + 118));
    ASSERT_TRUE(waitFor([&] { return model->value(*mix) == mix->maxValue(); }));
    runUntil(5);
    settle();
    EXPECT_EQ(MatrixProtocol::valueOfByteInPatch(mix->byte(), device.editBuffer()),
              mix->maxValue());
}

// In the mode whose synthesizer has the extension values, COMMON ends with
// SPREAD and AUTO PAN, and the switch reaches the synthesizer.
TEST_F(PanelEditorScreenTest, TheStereoRowsShowWithTheExtensionValuesAndReachTheSynthesizer) {
    if (!display_.running()) GTEST_SKIP() << "No virtual display: " << display_.whyNot();
    SimulatedMatrix device(SimulatedMatrix::Identity::ostra, "Q100");
    auto model = makeRemote("Quell");
    ASSERT_EQ(model->mode.get(), SynthMode::quell);
    model->hostSend = device.sendFunction();
    model->loadInitPatch();
    // A few routes and a spread, so that the picture shows fills from the
    // centre, short source titles and the spread's slider.
    const std::vector<std::string>& sources = matrixtitles::sourceTitles();
    const auto kbdGate = std::find(sources.begin(), sources.end(), "Kbd Gate");
    ASSERT_NE(kbdGate, sources.end());
    const std::pair<std::int64_t, std::int64_t> routes[] = {{kbdGate - sources.begin(), -40},
                                                            {4, 63}};
    for (std::int64_t bus = 0; bus < 2; ++bus) {
        model->setValue(*model->busParameter(bus, 1), routes[bus].first);
        model->setValue(*model->busParameter(bus, 2), routes[bus].second);
        model->setValue(*model->busParameter(bus, 3), 33 - bus);
    }
    model->setStereoWidth(90);
    settle();
    runUntil(5);

    ASSERT_TRUE(open(*model));
    screenshot("panel-editor-stereo");
    const auto autoPan = [this]() -> std::optional<ui::AccessibilityElement> {
        for (const ui::AccessibilityElement& e : window_->context().accessibilityElements())
            if (e.label == stereorows::kAutoPanHelp) return e;
        return std::nullopt;
    };
    const std::optional<ui::AccessibilityElement> button = autoPan();
    ASSERT_TRUE(button.has_value()) << "the AUTO PAN switch shows";
    EXPECT_EQ(button->value, "Off");

    const int x = static_cast<int>(button->x + button->width / 2);
    const int y = static_cast<int>(button->y + button->height / 2);
    drag(x, y, x);
    ASSERT_TRUE(waitFor([&] { return model->autoPan.get(); }));
    ASSERT_TRUE(waitFor([&] { return autoPan() && autoPan()->value == "On"; }));
    runUntil(5);
    settle();
    const matrix::Patch sounding = device.engine().editPatch();
    EXPECT_EQ(sounding.ext[1] & 1, 1) << "auto pan reached the synthesizer";
    EXPECT_EQ(sounding.ext[0], 90);
}

} // namespace
