/*
 * Makes an X11 window that ImGui draws into through OpenGL, and looks after it from creation to
 * teardown. Creation goes from the shared connection to the X window, input context, GLX context
 * and ui Context, and the window joins WindowSystem only once its renderer has started. From then
 * on WindowSystem drives it: X events enter through handleNativeEvent, which updates size and
 * flags or posts translated input to the Context, and due frames leave through render. Sizes are
 * kept in points and multiplied by scale_ at the X and GL calls. Once destroyed_ is set, the X
 * window is no longer drawn to, resized or focused.
 */
#include "ui/Window.h"

#include "foundation/MonotonicTime.h"
#include "ui/RunLoop.h"
#include "ui/X11Connection.h"
#include "ui/X11Input.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XInput2.h>

#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace ui {
namespace {

using x11::Connection;

// Returns null when no config matches, which create reports as a missing OpenGL visual. The colour
// sizes are minimums, so a deeper config can match too.
GLXFBConfig chooseConfig(Display* display, int screen) {
    const int attributes[] = {GLX_X_RENDERABLE,
                              True,
                              GLX_DRAWABLE_TYPE,
                              GLX_WINDOW_BIT,
                              GLX_RENDER_TYPE,
                              GLX_RGBA_BIT,
                              GLX_DOUBLEBUFFER,
                              True,
                              GLX_RED_SIZE,
                              8,
                              GLX_GREEN_SIZE,
                              8,
                              GLX_BLUE_SIZE,
                              8,
                              None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, attributes, &count);
    if (!configs || count == 0) {
        if (configs) XFree(configs);
        return nullptr;
    }
    // GLX sorts the matches best first. XFree releases only the array, so the chosen handle stays
    // valid after it.
    GLXFBConfig config = configs[0];
    XFree(configs);
    return config;
}

// With interval 0, glXSwapBuffers does not wait for the vertical retrace: the frame timer sets the
// pace, and several windows on one thread do not block each other. The MESA call takes no drawable
// and acts on the current context, so a context must be current here. If neither function is
// found, the driver's default stays.
void setSwapIntervalZero(Display* display, GLXDrawable drawable) {
    using SwapEXT = void (*)(Display*, GLXDrawable, int);
    using SwapMESA = int (*)(unsigned int);
    if (auto ext = reinterpret_cast<SwapEXT>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")))) {
        // A non-null function pointer does not prove support, as GLX may return a stub for a name
        // it knows. The extension string decides.
        const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
        if (extensions && std::strstr(extensions, "GLX_EXT_swap_control")) {
            ext(display, drawable, 0);
            return;
        }
    }
    if (auto mesa = reinterpret_cast<SwapMESA>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA"))))
        mesa(0);
}

void fail(std::string* error, const char* reason) {
    if (error) *error = reason;
}

// The X cursor font has no diagonal double arrows, so the two corner shapes take their place.
// Values without a case of their own get the plain arrow.
unsigned int cursorShape(ImGuiMouseCursor cursor) {
    switch (cursor) {
    case ImGuiMouseCursor_TextInput:
        return XC_xterm;
    case ImGuiMouseCursor_ResizeAll:
        return XC_fleur;
    case ImGuiMouseCursor_ResizeNS:
        return XC_sb_v_double_arrow;
    case ImGuiMouseCursor_ResizeEW:
        return XC_sb_h_double_arrow;
    case ImGuiMouseCursor_ResizeNESW:
        return XC_bottom_left_corner;
    case ImGuiMouseCursor_ResizeNWSE:
        return XC_bottom_right_corner;
    case ImGuiMouseCursor_Hand:
        return XC_hand2;
    case ImGuiMouseCursor_NotAllowed:
        return XC_X_cursor;
    default:
        return XC_left_ptr;
    }
}

} // namespace

std::unique_ptr<Window> Window::create(const WindowOptions& options, Draw draw,
                                       std::string* error) {
    Connection* c = Connection::open();
    if (!c) {
        fail(error, "No X display (DISPLAY is not set or the server cannot be reached)");
        return nullptr;
    }
    Display* display = c->display();
    auto& system = WindowSystem::shared();
    // This call may have opened the connection itself. It is closed after a failure only if no
    // other window is using it.
    auto closeIfUnused = [&system] {
        if (system.windowCount() == 0) Connection::close();
    };
    GLXFBConfig config = chooseConfig(display, c->screen());
    XVisualInfo* visual = config ? glXGetVisualFromFBConfig(display, config) : nullptr;
    if (!visual) {
        fail(error, "The X display offers no OpenGL visual (GLX)");
        closeIfUnused();
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<Window> w(new Window());
    w->scale_ = c->scale();
    // X rejects a window with a zero side. At least one point, with a scale that is at least 1,
    // always rounds to one pixel or more.
    w->width_ = std::max(options.width, 1.0f);
    w->height_ = std::max(options.height, 1.0f);
    w->child_ = options.parent.has_value();
    const ::Window parent = options.parent ? *options.parent : RootWindow(display, c->screen());

    XSetWindowAttributes attributes{};
    // The GLX visual may differ from the parent's. The window then needs a colormap for its own
    // visual and an explicit border pixel, or the server answers with BadMatch.
    attributes.colormap =
        XCreateColormap(display, RootWindow(display, c->screen()), visual->visual, AllocNone);
    // Without a background the server paints nothing on expose or resize, which avoids a flash
    // before the next frame.
    attributes.background_pixmap = None;
    attributes.border_pixel = 0;
    attributes.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask |
                            ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            EnterWindowMask | LeaveWindowMask | FocusChangeMask;
    // Points to whole pixels, to the nearest: at scale 1.25, 300.5 points are 375.625 and become
    // 376 pixels. resize and render round the same way, so the viewport matches the window.
    const auto pixels = [&](float points) {
        return static_cast<unsigned int>(std::lround(points * w->scale_));
    };
    w->xid_ = XCreateWindow(display, parent, 0, 0, pixels(w->width_), pixels(w->height_), 0,
                            visual->depth, InputOutput, visual->visual,
                            CWColormap | CWBackPixmap | CWBorderPixel | CWEventMask, &attributes);
    XFree(visual);
    if (!w->xid_) {
        fail(error, "The X server refused to create the window");
        closeIfUnused();
        return nullptr;
    }
    const x11::Atoms& atoms = c->atoms();
    if (w->child_) {
        // XEMBED protocol version 0, flag XEMBED_MAPPED.
        const long info[2] = {0, 1};
        // Xlib takes format 32 data as an array of long, even where long has 64 bits. The 2 counts
        // items, not bytes.
        XChangeProperty(display, w->xid_, atoms.xembedInfo, atoms.xembedInfo, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(info), 2);
    } else {
        // With this protocol announced, the window manager sends a ClientMessage on close instead
        // of cutting the client's connection.
        Atom protocols[] = {atoms.wmDeleteWindow};
        XSetWMProtocols(display, w->xid_, protocols, 1);
        // The title is set twice: the old property for simple window managers, and the UTF-8 one
        // for those that follow EWMH.
        XStoreName(display, w->xid_, options.title.c_str());
        XChangeProperty(display, w->xid_, atoms.netWmName, atoms.utf8String, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(options.title.data()),
                        static_cast<int>(options.title.size()));
    }
    if (c->xiOpcode() >= 0) {
        // Pointer motion and buttons through XInput 2: the valuators carry
        // smooth scrolling, and wheel presses emulated from them are marked.
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_Motion);
        XISetMask(bits, XI_ButtonPress);
        XISetMask(bits, XI_ButtonRelease);
        XIEventMask mask{XIAllMasterDevices, sizeof(bits), bits};
        XISelectEvents(display, w->xid_, &mask, 1);
    }
    if (c->inputMethod()) {
        // This style leaves preedit and status display to the input method, with no callbacks
        // here. Without an input method inputContext_ stays null, and that null is what translate
        // receives.
        w->inputContext_ =
            XCreateIC(c->inputMethod(), XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                      XNClientWindow, w->xid_, XNFocusWindow, w->xid_, nullptr);
    }
    // No share list: textures belong to this window's context alone, so each window uploads its
    // own font atlas.
    GLXContext gl = glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, True);
    if (!gl) {
        if (w->inputContext_) XDestroyIC(static_cast<XIC>(w->inputContext_));
        XDestroyWindow(display, w->xid_);
        fail(error, "OpenGL context could not be created");
        closeIfUnused();
        return nullptr;
    }
    w->glContext_ = gl;
    XMapWindow(display, w->xid_);
    // The round trip makes the server process the creation and mapping before GL uses the window.
    XSync(display, False);

    w->context_ = std::make_unique<Context>(w->scale_, *c);
    w->draw_ = std::move(draw);
    Window* self = w.get();
    // The raw pointer stays valid because the Window cannot be copied or moved and owns the
    // Context that holds this callback. It does not bind a GL context itself, so the window's own
    // must be current when it runs. Before the renderer is ready there is no texture to replace.
    w->context_->onFontAtlasRebuilt = [self] {
        if (!self->rendererReady_) return;
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    };
    w->context_->onFrameRequested = [] { WindowSystem::shared().scheduleFrames(); };
    {
        // The ImGui backend needs both the ImGui context and the GL context current while it
        // starts.
        ContextScope scope(*w->context_);
        glXMakeCurrent(display, w->xid_, gl);
        setSwapIntervalZero(display, w->xid_);
        w->rendererReady_ = ImGui_ImplOpenGL3_Init("#version 130");
        glXMakeCurrent(display, None, nullptr);
    }
    if (!w->rendererReady_) {
        fail(error, "The OpenGL renderer could not start (OpenGL 3 is needed)");
        // The destructor releases everything made so far, and its call to remove closes the
        // connection if no other window is left, so closeIfUnused is not needed.
        w.reset();
        return nullptr;
    }
    system.add(self);
    // Must follow add: the timer check looks only at listed windows, so a frame requested earlier
    // by this one could not start the timer.
    system.scheduleFrames();
    return w;
}

// Teardown runs against creation: the renderer goes while its ImGui context exists, then the
// Context, the GLX context, the input context and the X window. remove comes last because it may
// close the display that the other calls use.
Window::~Window() {
    Connection* c = Connection::get();
    // create may already have closed the connection after a failure, and then there is no display
    // left to call.
    if (!c) return;
    Display* display = c->display();
    // A host may have destroyed our window with its own already: the errors
    // that brings are the connection's to drop.
    if (context_) {
        ContextScope scope(*context_);
        if (glContext_ && !destroyed_)
            glXMakeCurrent(display, xid_, static_cast<GLXContext>(glContext_));
        if (rendererReady_) ImGui_ImplOpenGL3_Shutdown();
        glXMakeCurrent(display, None, nullptr);
    }
    context_.reset();
    if (glContext_) glXDestroyContext(display, static_cast<GLXContext>(glContext_));
    if (inputContext_) XDestroyIC(static_cast<XIC>(inputContext_));
    if (xid_ && !destroyed_) XDestroyWindow(display, xid_);
    WindowSystem::shared().remove(this);
}

void Window::resize(float width, float height) {
    width = std::max(width, 1.0f);
    height = std::max(height, 1.0f);
    // Storing the size before asking X lets the ConfigureNotify that follows compare equal, so it
    // normally causes no second frame.
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    if (Connection* c = Connection::get(); c && !destroyed_) {
        XResizeWindow(c->display(), xid_, static_cast<unsigned int>(std::lround(width * scale_)),
                      static_cast<unsigned int>(std::lround(height * scale_)));
        XFlush(c->display());
    }
    requestFrame();
}

void Window::requestFrame() {
    context_->requestFrame();
}

void Window::drawFrame() {
    render(nullptr);
}

// Returns an empty 0 by 0 image when render cannot draw, for example after the X window is gone.
Pixels Window::capture() {
    Pixels pixels;
    render(&pixels);
    return pixels;
}

// Lays out the frame in points and draws it in pixels. Both contexts are current while draw_ runs.
void Window::render(Pixels* readBack) {
    Connection* c = Connection::get();
    if (!c || !rendererReady_ || destroyed_) return;
    Display* display = c->display();
    ContextScope scope(*context_);
    glXMakeCurrent(display, xid_, static_cast<GLXContext>(glContext_));
    // Creates the renderer's shaders, buffers and font texture the first time.
    ImGui_ImplOpenGL3_NewFrame();
    context_->frame(width_, height_, draw_);
    const int w = static_cast<int>(std::lround(width_ * scale_));
    const int h = static_cast<int>(std::lround(height_ * scale_));
    glViewport(0, 0, w, h);
    const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    glClearColor(bg.x, bg.y, bg.z, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (readBack) {
        readBack->width = w;
        readBack->height = h;
        readBack->rgba.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
        std::vector<std::uint8_t> flipped(readBack->rgba.size());
        // The read comes before the swap, since the back buffer's content is undefined afterwards.
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
        const std::size_t row = static_cast<std::size_t>(w) * 4;
        // GL returns rows from the bottom, Pixels holds them from the top. With h = 3, output row
        // 0 takes source row 2 and row 2 takes source row 0.
        for (int y = 0; y < h; ++y)
            std::copy_n(flipped.data() + static_cast<std::size_t>(h - 1 - y) * row, row,
                        readBack->rgba.data() + static_cast<std::size_t>(y) * row);
    }
    glXSwapBuffers(display, xid_);
    glXMakeCurrent(display, None, nullptr);
    // Still inside the ContextScope, because updateCursor asks ImGui for the cursor this frame
    // chose.
    updateCursor();
}

void Window::updateCursor() {
    Connection* c = Connection::get();
    const int cursor = ImGui::GetMouseCursor();
    // cursor_ starts at -2, which no ImGui cursor uses, so the first frame always defines one.
    // Later calls reach the server only on a change.
    if (!c || cursor == cursor_ || destroyed_) return;
    cursor_ = cursor;
    XDefineCursor(c->display(), xid_, c->cursor(cursorShape(cursor)));
}

void Window::takeFocus() {
    // Embedded windows get the keyboard only when they ask for it. A window
    // not (yet) viewable refuses: that is no reason to end the process.
    if (x11::Connection* c = x11::Connection::get(); c && !destroyed_) {
        // RevertToParent hands the focus to the parent window if this one stops being viewable.
        XSetInputFocus(c->display(), xid_, RevertToParent, CurrentTime);
    }
}

void Window::handleNativeEvent(void* native) {
    auto* event = static_cast<XEvent*>(native);
    Connection* c = Connection::get();
    if (!c) return;
    switch (event->type) {
    case Expose:
        requestFrame();
        return;
    case DestroyNotify:
        if (event->xdestroywindow.window == xid_) destroyed_ = true;
        return;
    case ConfigureNotify: {
        // The owner (the window manager, or the host that embeds us) sized us.
        const float w = static_cast<float>(event->xconfigure.width) / scale_;
        const float h = static_cast<float>(event->xconfigure.height) / scale_;
        if (w != width_ || h != height_) {
            width_ = w;
            height_ = h;
            requestFrame();
        }
        return;
    }
    case ClientMessage:
        if (static_cast<Atom>(event->xclient.data.l[0]) == c->atoms().wmDeleteWindow) {
            // Only a flag: the window stays open until its owner sees closeRequested and destroys
            // it.
            closeRequested_ = true;
            requestFrame();
        }
        return;
    case ButtonPress:
        takeFocus();
        break;
    default:
        break;
    }
    // With XInput 2 selected, presses arrive as generic events and not as ButtonPress, so focus is
    // taken here as well.
    if (event->type == GenericEvent && event->xcookie.extension == c->xiOpcode()) {
        if (event->xcookie.evtype == XI_ButtonPress) takeFocus();
    }
    for (const Event& e :
         x11::translate(*c, *event, static_cast<XIC>(inputContext_), scale_, lastX_, lastY_))
        context_->post(e);
}

} // namespace ui
