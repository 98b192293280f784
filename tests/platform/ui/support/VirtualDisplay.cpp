/*
 * Starts a private Xvfb server for a test, points DISPLAY at it and undoes both on destruction.
 * The constructor spawns the server with a pipe on descriptor 3 and waits there for the display
 * number, which becomes the name that clients connect to. A failure leaves a reason instead of
 * throwing, so the test can skip. The screenshot helper at the end stands alone.
 */
#include "VirtualDisplay.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stb/stb_image_write.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

extern char** environ;

namespace {

// Looks for an executable in each folder of PATH, or in the usual two when PATH is unset. Empty
// entries are skipped: "/a::/b" tries /a and then /b.
bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string paths = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= paths.size()) {
        const std::size_t end = paths.find(':', start);
        const std::string dir =
            paths.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// Mesa's GLX driver leaks a little at each display close, and is unloaded
// before the leak check at exit, where its leaks could no longer be named.
// Keep it loaded so that the suppressions below can name it.
void keepGLDriverLoaded() {
    for (const char* library :
         {"libGLX_mesa.so.0", "libglapi.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        ::dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}

} // namespace

// LeakSanitizer looks this function up by its plain name, so it needs C linkage.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\nleak:libGLX_mesa.so\nleak:libglapi.so\n";
}

VirtualDisplay::VirtualDisplay(int width, int height) {
    // Mesa's software renderer starts a thread per core by default; tests run
    // many at once beside timing-sensitive ones (JACK), so one thread each.
    ::setenv("LP_NUM_THREADS", "1", 0);
    keepGLDriverLoaded();
    if (!onPath("Xvfb")) {
        whyNot_ = "Xvfb is not installed (scripts/setup installs it)";
        return;
    }
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the server; the copy made on descriptor 3 below
    // does not inherit the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        whyNot_ = "no pipe for Xvfb";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The server writes its display number to descriptor 3.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // With -noreset the server keeps its state when the last client disconnects, which happens
    // whenever a test closes its last connection.
    std::string args[] = {"Xvfb",      "-displayfd", "3",          "-screen", "0",       screen,
                          "-nolisten", "tcp",        "+extension", "GLX",     "-noreset"};
    // The pointers refer to the strings in args, which must outlive the spawn, and the list has to
    // end in null.
    char* argv[std::size(args) + 1];
    for (std::size_t i = 0; i < std::size(args); ++i)
        argv[i] = args[i].data();
    argv[std::size(args)] = nullptr;
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        whyNot_ = "Xvfb could not be started";
        return;
    }
    pid_ = pid;
    // Wait (bounded) for the display number.
    std::string number;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        // Waits in slices of 200 ms, so the 30-second limit is checked even if the server stays
        // silent.
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        char buffer[32];
        const ssize_t n = ::read(fds[0], buffer, sizeof(buffer));
        // The parent has closed its own write end, so end of file means that the server quit
        // without reporting.
        if (n <= 0) break;
        number.append(buffer, static_cast<std::size_t>(n));
        // The number may arrive in pieces; the newline marks it as complete.
        if (number.find('\n') != std::string::npos) break;
    }
    ::close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
        number.pop_back();
    // The process id is kept, so the destructor still stops the server, while the empty name makes
    // running() false.
    if (number.empty()) {
        whyNot_ = "Xvfb did not report its display";
        return;
    }
    name_ = ":" + number;
    if (const char* old = std::getenv("DISPLAY")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    ::setenv("DISPLAY", name_.c_str(), 1);
}

// Waiting after the signal reaps the child, so no zombie is left. DISPLAY gets its old value back,
// is removed if there was none, and is left alone if it was never changed.
VirtualDisplay::~VirtualDisplay() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (hadPrevious_) {
        ::setenv("DISPLAY", previous_.c_str(), 1);
    } else if (!name_.empty()) {
        ::unsetenv("DISPLAY");
    }
}

std::string writeScreenshot(const std::string& name, int width, int height,
                            const unsigned char* rgba) {
    std::filesystem::path dir = VORN_SCREENSHOT_DIR;
    std::error_code ec;
    // With an error code this does not throw; a folder that could not be made shows up as a failed
    // write below.
    std::filesystem::create_directories(dir, ec);
    const std::filesystem::path file = dir / (name + ".png");
    // Four channels and a row length of width * 4 bytes: the rows must follow each other without
    // padding.
    if (!stbi_write_png(file.c_str(), width, height, 4, rgba, width * 4)) return {};
    return file.string();
}
