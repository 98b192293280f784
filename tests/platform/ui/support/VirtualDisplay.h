#pragma once

#include <string>

// A virtual X display of its own for one test: Xvfb on a display number the
// server picks itself (-displayfd), so tests running in parallel never share
// one. DISPLAY points at it while the object lives.
class VirtualDisplay {
public:
    VirtualDisplay(int width = 1280, int height = 800);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool running() const noexcept { return pid_ > 0 && !name_.empty(); }
    // Why the display is missing (for the skip message).
    const std::string& whyNot() const noexcept { return whyNot_; }
    const std::string& name() const noexcept { return name_; }

private:
    int pid_ = -1;
    std::string name_;
    std::string whyNot_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// Writes an RGBA image as a PNG under the test build's screenshot folder;
// returns the file's path ("" when it could not be written).
std::string writeScreenshot(const std::string& name, int width, int height,
                            const unsigned char* rgba);
