/*
 * Runs real windows on a virtual X server and checks them from a second client connection, which
 * injects input, plays the plug-in host or reads back what the server holds. The fixture starts
 * the display, gives its run loop to the shared window system and opens that second connection. A
 * test sends requests, syncs so that the server has handled them, then turns the loop so that the
 * windows see the resulting events. The last window to close also closes the window system's
 * connection, which many tests check at their end.
 */
#include "VirtualDisplay.h"

#include "foundation/MainQueue.h"
#include "ui/EventMonitor.h"
#include "ui/RunLoop.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#include <gtest/gtest.h>
#include <imgui.h>

// After GoogleTest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dirent.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts the entries of /proc/self/fd. The total includes ".", ".." and the descriptor opendir
// itself uses, so three open files give 6; only the difference between two calls means anything.
// It is 0 when the folder cannot be read.
int openDescriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir))
            ++count;
        ::closedir(dir);
    }
    return count;
}

// Pixels that differ clearly from the window's background grey.
int inkPixels(const ui::Pixels& p, int x0, int y0, int x1, int y1) {
    int count = 0;
    // The rectangle is cut to the image, so parts outside it are ignored instead of being read out
    // of bounds.
    for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x) {
            const std::uint8_t* px = &p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4];
            // A channel cannot exceed 255, so in effect a pixel counts once one channel drops to
            // 196 or less: 237 - 196 is 41, while 197 gives exactly 40 and is still background.
            if (std::abs(px[0] - 237) > 40 || std::abs(px[1] - 237) > 40 ||
                std::abs(px[2] - 237) > 40)
                ++count;
        }
    return count;
}

// Fixture owning the display, the loop and the second client. A test's local windows are destroyed
// when its body ends, before TearDown() takes the loop away from the window system.
class WindowScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The display's constructor has already pointed DISPLAY at the new server, or left the
        // reason for the skip message.
        if (!display_.running()) GTEST_SKIP() << "No virtual display: " << display_.whyNot();
        ui::WindowSystem::shared().setRunLoop(&loop_);
        test_ = XOpenDisplay(display_.name().c_str());
        ASSERT_NE(test_, nullptr);
    }
    void TearDown() override {
        // TearDown() also runs after a skip or a failed connection, when there is nothing to
        // close.
        if (test_) XCloseDisplay(test_);
        ui::WindowSystem::shared().setRunLoop(nullptr);
    }
    bool runUntil(const std::function<bool()>& done) { return loop_.runUntil(done, 20); }
    // Lets the windows take in what the server sent and draw.
    void pump(int turns = 10) {
        for (int i = 0; i < turns; ++i)
            loop_.runOnce(0.02);
    }
    // With no source window given, the pointer goes to x, y counted from the top left of the
    // window, wherever it was before. The sync returns once the server has moved it.
    void moveTo(const ui::Window& w, int x, int y) {
        XWarpPointer(test_, None, w.xid(), 0, 0, 0, 0, x, y);
        XSync(test_, False);
    }
    // Presses and releases at the current pointer position, so moveTo() has to come first.
    void button(unsigned int b) {
        XTestFakeButtonEvent(test_, b, True, CurrentTime);
        XTestFakeButtonEvent(test_, b, False, CurrentTime);
        XSync(test_, False);
    }
    // A key code names the physical key and not the character, so Shift is not implied: a caller
    // wanting a capital must hold Shift around this call.
    void key(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(test_, sym);
        XTestFakeKeyEvent(test_, code, True, CurrentTime);
        XTestFakeKeyEvent(test_, code, False, CurrentTime);
        XSync(test_, False);
    }

    // Declared first and so destroyed last: the server outlives the loop.
    VirtualDisplay display_;
    ui::PollRunLoop loop_;
    Display* test_ = nullptr;
};

TEST_F(WindowScreenTest, ATopLevelWindowDrawsTakesClicksTypedTextAndWheelAndLeavesNothingBehind) {
    // The display and the test's own connection are already open here, so they weigh equally in
    // both counts and only what the window leaves open would show.
    const int descriptorsBefore = openDescriptors();
    int pressed = 0;
    // The text field edits these 64 bytes in place and ends the text with a null, so the contents
    // are read through c_str() and not as the whole string.
    std::string text(64, '\0');
    std::vector<ui::Event> wheel;
    const auto monitor = ui::addLocalMonitorForEvents(ui::eventMaskOf(ui::EventType::scrollWheel),
                                                      [&](const ui::Event& e) {
                                                          wheel.push_back(e);
                                                          return true;
                                                      });
    std::string error;
    auto window = ui::Window::create(
        {"Vorn test", 320, 200, std::nullopt},
        [&] {
            ImGui::SetCursorPos(ImVec2(20, 20));
            ImGui::TextUnformatted("Vorn – “Pad” ✓");
            ImGui::SetCursorPos(ImVec2(20, 60));
            if (ImGui::Button("Press", ImVec2(100, 30))) ++pressed;
            ImGui::SetCursorPos(ImVec2(20, 120));
            ImGui::SetNextItemWidth(200);
            ImGui::InputText("##field", text.data(), text.size());
        },
        &error);
    ASSERT_NE(window, nullptr) << error;
    EXPECT_TRUE(ui::WindowSystem::shared().connected());
    // The one descriptor being watched is the connection to the X server.
    EXPECT_EQ(loop_.descriptorCount(), 1u);
    pump();

    // Inside the Press button, which covers 20 to 120 across and 60 to 90 down. Pumping before the
    // press lets the window draw with the pointer over the button first.
    moveTo(*window, 60, 75);
    pump();
    button(1);
    ASSERT_TRUE(runUntil([&] { return pressed == 1; }));

    // The click gives the text field the keyboard focus, without which the typed keys would go
    // nowhere.
    moveTo(*window, 100, 130);
    pump();
    button(1);
    pump();
    for (KeySym sym : {XK_V, XK_o, XK_r, XK_n}) {
        // XK_V and XK_v sit on the same key, so Shift is held down just for the first letter;
        // otherwise the text would read "vorn".
        if (sym == XK_V)
            XTestFakeKeyEvent(test_, XKeysymToKeycode(test_, XK_Shift_L), True, CurrentTime);
        key(sym);
        if (sym == XK_V)
            XTestFakeKeyEvent(test_, XKeysymToKeycode(test_, XK_Shift_L), False, CurrentTime);
    }
    XSync(test_, False);
    ASSERT_TRUE(runUntil([&] { return std::string(text.c_str()) == "Vorn"; })) << text.c_str();

    // X reports a wheel turn up as a click of button 4, which has to arrive as a scroll event with
    // a positive vertical delta. The pointer is still over the window from the last move.
    button(4);
    ASSERT_TRUE(runUntil([&] { return !wheel.empty(); }));
    EXPECT_EQ(wheel.front().window, window->id());
    EXPECT_GT(wheel.front().scrollingDeltaY, 0);

    const ui::Pixels pixels = window->capture();
    EXPECT_EQ(pixels.width, 320);
    EXPECT_EQ(pixels.height, 200);
    EXPECT_FALSE(
        writeScreenshot("top-level-window", pixels.width, pixels.height, pixels.rgba.data())
            .empty());
    // The limits are loose so that font rendering may vary: the button covers 100 by 30, or 3000
    // pixels, and a third of them is enough.
    EXPECT_GT(inkPixels(pixels, 20, 20, 200, 40), 40);   // the text
    EXPECT_GT(inkPixels(pixels, 20, 60, 120, 90), 1000); // the button's face

    // An idle window draws nothing (a focused text field blinks its cursor).
    window->context().endTextInput();
    // Frames already asked for must run out first, or they would be counted as idle drawing below.
    ASSERT_TRUE(runUntil([&] { return !window->context().nextFrameDeadline().has_value(); }));
    const auto frames = window->context().frameCount();
    pump(20);
    EXPECT_EQ(window->context().frameCount(), frames);
    EXPECT_EQ(loop_.timerCount(), 0u);

    ui::removeMonitor(monitor);
    // Closing the only window must release everything made for it: the connection, its entry in
    // the loop, timers and the ImGui context.
    window.reset();
    EXPECT_FALSE(ui::WindowSystem::shared().connected());
    EXPECT_EQ(loop_.descriptorCount(), 0u);
    EXPECT_EQ(loop_.timerCount(), 0u);
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    EXPECT_TRUE(ui::Context::all().empty());
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
}

// Each window draws its left part in its own colour, so content that leaked from one context into
// the other would show up in the corner pixel.
TEST_F(WindowScreenTest, TwoWindowsInOneProcessDrawTheirOwnContent) {
    auto a = ui::Window::create({"A", 200, 120, std::nullopt}, [] {
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(100, 120),
                                                  IM_COL32(255, 0, 0, 255));
    });
    auto b = ui::Window::create({"B", 240, 100, std::nullopt}, [] {
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(100, 100),
                                                  IM_COL32(0, 0, 255, 255));
    });
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->context().imgui(), b->context().imgui());
    pump();
    const ui::Pixels pa = a->capture();
    const ui::Pixels pb = b->capture();
    writeScreenshot("two-windows-a", pa.width, pa.height, pa.rgba.data());
    writeScreenshot("two-windows-b", pb.width, pb.height, pb.rgba.data());
    // The first four bytes are the top left pixel as red, green, blue and alpha, so window A
    // starts with 255, 0, 0 and window B with 0, 0, 255.
    EXPECT_EQ(pa.rgba[0], 255);
    EXPECT_EQ(pa.rgba[2], 0);
    EXPECT_EQ(pb.rgba[0], 0);
    EXPECT_EQ(pb.rgba[2], 255);
    EXPECT_EQ(pb.width, 240);
    a.reset();
    EXPECT_TRUE(ui::WindowSystem::shared().connected()); // b still open
    b.reset();
    EXPECT_FALSE(ui::WindowSystem::shared().connected());
}

TEST_F(WindowScreenTest, AChildWindowLivesInsideItsParentAndFollowsTheSizeItsOwnerGives) {
    // The host's window, made by another client as a plug-in host would.
    const ::Window parent =
        XCreateSimpleWindow(test_, DefaultRootWindow(test_), 0, 0, 400, 300, 0, 0, 0x202020);
    XMapWindow(test_, parent);
    XSync(test_, False);
    auto child = ui::Window::create({"", 300, 200, parent}, [] {
        ImGui::SetCursorPos(ImVec2(10, 10));
        ImGui::Button("Inside", ImVec2(120, 40));
    });
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->isChild());
    pump();

    ::Window root = 0;
    ::Window parentOfChild = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    // Xlib allocates the list of children and the caller frees it; it is null when there are none.
    // Only the parent is of interest here.
    XQueryTree(test_, child->xid(), &root, &parentOfChild, &children, &count);
    if (children) XFree(children);
    EXPECT_EQ(parentOfChild, parent);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    // Under the XEmbed protocol an embeddable window carries this property, whose type is the same
    // atom. It holds two 32-bit values, a version and flags, hence the length of 2 and the two
    // items expected.
    const Atom info = XInternAtom(test_, "_XEMBED_INFO", False);
    ASSERT_EQ(XGetWindowProperty(test_, child->xid(), info, 0, 2, False, info, &type, &format,
                                 &items, &remaining, &data),
              Success);
    EXPECT_EQ(items, 2u);
    if (data) XFree(data);

    // The owner sizes the child; the window follows.
    XResizeWindow(test_, child->xid(), 360, 240);
    XSync(test_, False);
    ASSERT_TRUE(runUntil([&] { return child->width() == 360 && child->height() == 240; }));
    // Draws at the new size before the parent is read back, and the sync makes sure the server has
    // handled the requests.
    child->drawFrame();
    XSync(test_, False);
    pump();
    child->capture();
    // Reading the parent includes the visible parts of its child windows, so the image shows both
    // as they appear on screen.
    XImage* image = XGetImage(test_, parent, 0, 0, 400, 300, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    std::vector<unsigned char> rgba(400 * 300 * 4);
    int button = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            // A 24-bit pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the
            // parent's 0x202020 therefore gives 0x20 in each channel. Alpha is set to opaque by
            // hand.
            const unsigned long p = XGetPixel(image, x, y);
            unsigned char* o = &rgba[(static_cast<std::size_t>(y) * 400 + x) * 4];
            o[0] = static_cast<unsigned char>((p >> 16) & 0xFF);
            o[1] = static_cast<unsigned char>((p >> 8) & 0xFF);
            o[2] = static_cast<unsigned char>(p & 0xFF);
            o[3] = 255;
        }
    XDestroyImage(image);
    writeScreenshot("child-window-in-parent", 400, 300, rgba.data());
    // The child covers its part of the parent; the parent's own dark grey
    // shows beside it.
    auto at = [&](int x, int y) { return &rgba[(static_cast<std::size_t>(y) * 400 + x) * 4]; };
    // Row 200 lies just below the child's first height of 200, so a light pixel here also proves
    // that the child grew to 240. The point (380, 280) is outside 360 by 240 and must still be the
    // parent.
    EXPECT_GT(at(200, 200)[0], 200);
    EXPECT_EQ(at(380, 280)[0], 0x20);
    // Row 30 runs through the middle of the button, which spans 10 to 130. More than half of those
    // 120 pixels must be darker than the background.
    for (int x = 10; x < 130; ++x)
        button += at(x, 30)[0] < 200 ? 1 : 0;
    EXPECT_GT(button, 60);
    child.reset();
    XDestroyWindow(test_, parent);
    EXPECT_FALSE(ui::WindowSystem::shared().connected());
}

// An X selection stores nothing on the server: its owner answers each request when it comes. Our
// loop therefore has to run while another client asks, which is why that client lives on a thread
// with a connection of its own.
TEST_F(WindowScreenTest, TheClipboardIsTheX11ClipboardSelection) {
    auto window = ui::Window::create({"Clipboard", 200, 100, std::nullopt}, [] {});
    ASSERT_NE(window, nullptr);
    pump();
    // The literal is split because a hex escape swallows every hex digit after it, and the letter
    // A would otherwise become part of \x9C.
    const std::string ours = "Pad \xE2\x80\x9C"
                             "A\xE2\x80\x9D \xE2\x9C\x93";
    {
        // ImGui's clipboard functions work on the current context, so the window's own is made
        // current around the call.
        ui::ContextScope scope(window->context());
        ImGui::SetClipboardText(ours.c_str());
    }
    // Another client asks for it while our loop runs.
    std::atomic<bool> done{false};
    std::string received;
    std::thread other([&] {
        Display* d = XOpenDisplay(display_.name().c_str());
        const ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
        const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
        const Atom property = XInternAtom(d, "RECEIVED", False);
        // Asks the owner to convert the text to UTF-8 and put it in a property of this window; a
        // SelectionNotify event says when that is done.
        XConvertSelection(d, clipboard, utf8, property, w, CurrentTime);
        XFlush(d);
        XEvent e;
        do {
            XNextEvent(d, &e);
        } while (e.type != SelectionNotify);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        // A property of 0 means the owner refused, and the result then stays empty and fails the
        // comparison. The length of 1024 counts units of four bytes, so up to 4096 bytes are read,
        // and the property is deleted once read.
        if (e.xselection.property != 0 &&
            XGetWindowProperty(d, w, property, 0, 1024, True, AnyPropertyType, &type, &format,
                               &items, &remaining, &data) == Success &&
            data) {
            received.assign(reinterpret_cast<const char*>(data), items);
            XFree(data);
        }
        XCloseDisplay(d);
        // Set last, so that the text is complete when the main thread stops waiting.
        done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done.load(); }));
    other.join();
    EXPECT_EQ(received, ours);

    // And we read what another client put on it.
    std::atomic<bool> owning{false};
    std::atomic<bool> stop{false};
    std::thread owner([&] {
        Display* d = XOpenDisplay(display_.name().c_str());
        const ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
        XSetSelectionOwner(d, clipboard, w, CurrentTime);
        // Waits until the server has recorded the new owner; otherwise the main thread could paste
        // before the change took place.
        XSync(d, False);
        owning = true;
        const std::string text = "from elsewhere";
        while (!stop) {
            // Checks for pending events instead of blocking in XNextEvent, so the thread notices
            // the stop flag even when no request comes.
            while (XPending(d) > 0) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type != SelectionRequest) continue;
                XSelectionEvent reply{};
                reply.type = SelectionNotify;
                reply.requestor = e.xselectionrequest.requestor;
                reply.selection = e.xselectionrequest.selection;
                reply.target = e.xselectionrequest.target;
                reply.property = e.xselectionrequest.property;
                reply.time = e.xselectionrequest.time;
                // The data must be in the requestor's property before the notification goes out,
                // since the requestor reads it as soon as it is told. The text is sent as whatever
                // target was asked for.
                XChangeProperty(d, reply.requestor, reply.property, reply.target, 8,
                                PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
                XSendEvent(d, reply.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
                XFlush(d);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        XCloseDisplay(d);
    });
    while (!owning)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    pump(); // our connection hears that it lost the selection
    std::string pasted;
    {
        ui::ContextScope scope(window->context());
        // Copied into a string while the scope holds, so the comparison does not depend on the
        // context's buffer.
        pasted = ImGui::GetClipboardText();
    }
    // The owner must keep answering until the paste is done, and has to be stopped before the join
    // or the join would never return.
    stop = true;
    owner.join();
    EXPECT_EQ(pasted, "from elsewhere");
}

TEST_F(WindowScreenTest, TheVisibleHeightIsTheWorkAreaElseTheDisplayHeight) {
    auto window = ui::Window::create({"Work area", 200, 100, std::nullopt}, [] {});
    ASSERT_NE(window, nullptr);
    // No window manager runs on the virtual display, so no work area is set and its default height
    // of 800 is the answer.
    EXPECT_EQ(ui::visibleScreenHeight(), 800.0);
    const Atom workarea = XInternAtom(test_, "_NET_WORKAREA", False);
    const Atom desktop = XInternAtom(test_, "_NET_CURRENT_DESKTOP", False);
    // A work area is x, y, width and height for each desktop. Desktop 1 is current, so the second
    // group counts and gives 700; taking the first would give 800, the same as having no work
    // area. Xlib wants 32-bit property data as an array of long, even where long has 64 bits.
    const long areas[8] = {0, 0, 1280, 800, 0, 30, 1280, 700};
    const long current = 1;
    XChangeProperty(test_, DefaultRootWindow(test_), workarea, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(areas), 8);
    XChangeProperty(test_, DefaultRootWindow(test_), desktop, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&current), 1);
    XSync(test_, False);
    EXPECT_EQ(ui::visibleScreenHeight(), 700.0);
    window.reset();
    // Without a window the layer opens a connection of its own for the question.
    EXPECT_EQ(ui::visibleScreenHeight(), 700.0);
}

TEST_F(WindowScreenTest, ARefusedRequestDoesNotEndTheProcess) {
    // A host's window that is not mapped: our child is not viewable, and the
    // server refuses it the keyboard focus (BadMatch).
    const ::Window parent =
        XCreateSimpleWindow(test_, DefaultRootWindow(test_), 0, 0, 200, 100, 0, 0, 0);
    XSync(test_, False);
    auto child = ui::Window::create({"", 100, 50, parent}, [] {});
    ASSERT_NE(child, nullptr);
    // The press is built by hand and passed straight to the window, because the server sends no
    // pointer input to a window that is not mapped.
    XEvent press{};
    press.type = ButtonPress;
    press.xbutton.window = child->xid();
    press.xbutton.button = 1;
    press.xbutton.x = 10;
    press.xbutton.y = 10;
    child->handleNativeEvent(&press);
    // X errors arrive later than the request that caused them, so the loop must turn before the
    // refusal can be seen. Xlib's default handler would end the process at that point.
    pump();
    EXPECT_TRUE(ui::WindowSystem::shared().connected());
    child.reset();
    XDestroyWindow(test_, parent);
}

TEST_F(WindowScreenTest, AHostThatDestroysItsWindowFirstLeavesOursSafeToClose) {
    // Told of it before ours closes, or not yet: then our requests fail, and
    // the last window closes the connection with their errors still on the way.
    for (const bool told : {true, false}) {
        SCOPED_TRACE(told ? "told first" : "not told yet");
        const ::Window parent =
            XCreateSimpleWindow(test_, DefaultRootWindow(test_), 0, 0, 300, 200, 0, 0, 0);
        XMapWindow(test_, parent);
        XSync(test_, False);
        auto child = ui::Window::create({"", 200, 100, parent}, [] { ImGui::Button("x"); });
        ASSERT_NE(child, nullptr);
        pump();
        XDestroyWindow(test_, parent); // and with it our child
        XSync(test_, False);
        if (told) {
            // The loop runs until the window has read the server's notice; the resize and draw
            // after it then act on a window that knows it is gone.
            ASSERT_TRUE(runUntil([&] { return child->destroyed(); }));
            child->resize(250, 120);
            child->drawFrame();
        } else {
            // The loop has not turned since the destruction, so this request names a window the
            // server no longer knows.
            child->resize(250, 120);
        }
        child.reset();
        EXPECT_FALSE(ui::WindowSystem::shared().connected());
    }
}

} // namespace
