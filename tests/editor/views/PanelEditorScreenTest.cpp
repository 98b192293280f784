// The panel editor in a real window under a virtual display, bound to a
// remote model whose synthesizer is the simulated Matrix-1000: a screenshot
// of every panel, and a drag sent with XTest that reaches the device.
#include "RemoteModelFixture.h"
#include "SimulatedMatrix.h"
#include "VirtualDisplay.h"

#include "KitFonts.h"
#include "PanelEditorView.h"
#include "ValueEntryCenter.h"
#include "ValueInputMonitor.h"

#include "MatrixParameterInfo.h"
#include "MatrixProtocol.h"
#include "ui/RunLoop.h"
#include "ui/Window.h"

#include <gtest/gtest.h>
#include <imgui.h>

// After GoogleTest: Xlib's macros would break its headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

using remotemodeltest::RemoteModelTest;

class PanelEditorScreenTest : public RemoteModelTest {};

TEST_F(PanelEditorScreenTest, EveryPanelShowsAndADragReachesTheDevice) {
    VirtualDisplay display(1100, 1300);
    if (!display.running()) GTEST_SKIP() << "No virtual display: " << display.whyNot();
    ValueInputMonitor::shared().resetForTesting();
    ValueEntryCenter::shared().endTyping();
    SimulatedMatrix device(SimulatedMatrix::Identity::matrix1000, "0120");
    auto model = makeRemote();
    model->hostSend = device.sendFunction();
    model->loadInitPatch();
    settle();
    const MatrixParameterInfo* mix = model->parameter(20);
    ASSERT_NE(mix, nullptr);

    ui::PollRunLoop loop;
    ui::WindowSystem::shared().setRunLoop(&loop);
    float sliderX = 0;
    float sliderY = 0;
    auto window = ui::Window::create({"Panels", 1080, 1250, std::nullopt}, [&] {
        ImGui::SetCursorPos(ImVec2(0, 0));
        PanelEditorView::draw(*model);
        // MIXER's line: caption, slider, caption, number, centred on the
        // number's height, under the panel's title.
        using namespace controlkit;
        sliderX = 10 + 300 + 8 + 8 + textWidth(kCaptionFont, "DCO-2") + 6;
        sliderY = 10 + 8 + lineHeight(kTitleFont) + 4 + (lineHeight(kNumberFont) + 4) / 2;
    });
    ASSERT_NE(window, nullptr);
    Display* x = XOpenDisplay(display.name().c_str());
    ASSERT_NE(x, nullptr);
    auto pump = [&] {
        for (int i = 0; i < 10; ++i) {
            loop.runOnce(0.02);
            queue().runUntilIdle();
        }
    };
    pump();
    ASSERT_TRUE(loop.runUntil([&] { return sliderX > 0; }, 20));

    const ui::Pixels pixels = window->capture();
    writeScreenshot("panel-editor", pixels.width, pixels.height, pixels.rgba.data());
    // Every panel's tinted plate shows in its column.
    int tinted = 0;
    for (std::size_t i = 0; i + 3 < pixels.rgba.size(); i += 4)
        if (pixels.rgba[i] > 200 && pixels.rgba[i] < 250) ++tinted;
    EXPECT_GT(tinted, 100000);

    const int px = static_cast<int>(sliderX + 118);
    const int py = static_cast<int>(sliderY);
    XWarpPointer(x, None, window->xid(), 0, 0, 0, 0, static_cast<int>(sliderX + 2), py);
    XSync(x, False);
    pump();
    XTestFakeButtonEvent(x, 1, True, CurrentTime);
    XSync(x, False);
    pump();
    XWarpPointer(x, None, window->xid(), 0, 0, 0, 0, px, py);
    XSync(x, False);
    pump();
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    XSync(x, False);
    ASSERT_TRUE(loop.runUntil(
        [&] {
            queue().runUntilIdle();
            return model->value(*mix) == mix->maxValue();
        },
        20));
    runUntil(5);
    settle();
    EXPECT_EQ(MatrixProtocol::valueOfByteInPatch(mix->byte(), device.editBuffer()),
              mix->maxValue());

    XCloseDisplay(x);
    window.reset();
    ui::WindowSystem::shared().setRunLoop(nullptr);
    ValueEntryCenter::shared().endTyping();
    ValueInputMonitor::shared().resetForTesting();
}

} // namespace
