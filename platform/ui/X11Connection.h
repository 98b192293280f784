#pragma once

// The layer's own header for its X11 files only: nothing outside platform/ui
// includes it.

#include "ui/Context.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <map>
#include <optional>
#include <string>

namespace ui::x11 {

struct Atoms {
    Atom wmProtocols, wmDeleteWindow, xembedInfo, xembed, clipboard, utf8String, targets,
        netWorkarea, netCurrentDesktop, netWmName, transfer;
};

// Scroll valuators of one XInput2 device: number → (vertical?, increment).
struct ScrollAxis {
    bool vertical = true;
    double increment = 1;
    std::optional<double> last;
};

// The open X connection shared by the process's windows.
class Connection : public ClipboardAccess {
public:
    // Opens the connection; null without a display.
    static Connection* open();
    // The open connection, or null.
    static Connection* get();
    // Closes the connection (the last window went).
    static void close();

    Display* display() const noexcept { return display_; }
    int screen() const noexcept { return screen_; }
    const Atoms& atoms() const noexcept { return atoms_; }
    XIM inputMethod() const noexcept { return im_; }
    int xiOpcode() const noexcept { return xiOpcode_; } // -1 without XInput 2.1
    float scale() const noexcept { return scale_; }
    Cursor cursor(unsigned int shape);

    // Smooth scrolling: the scroll axes of a device (queried once, again
    // after the device changed).
    std::map<int, ScrollAxis>& scrollAxes(int device);
    void forgetDevice(int device) { axes_.erase(device); }
    // Whether a device's scrolling is precise (touchpads and the like).
    bool isPreciseDevice(int device);

    // The CLIPBOARD selection.
    std::string text() override;
    void setText(const std::string& text) override;
    // Answers another client's request for our clipboard text.
    void handleSelectionRequest(const XSelectionRequestEvent& request);
    void handleSelectionClear() { owned_.reset(); }
    ::Window helperWindow() const noexcept { return helper_; }

    ~Connection() override;

private:
    Connection() = default;

    Display* display_ = nullptr;
    int screen_ = 0;
    Atoms atoms_{};
    XIM im_ = nullptr;
    int xiOpcode_ = -1;
    float scale_ = 1;
    ::Window helper_ = 0;
    std::optional<std::string> owned_;
    std::map<unsigned int, Cursor> cursors_;
    std::map<int, std::map<int, ScrollAxis>> axes_;
    std::map<int, bool> precise_;
};

} // namespace ui::x11
