/*
 * Checks a location's form, then hands it to a replacement function if one is set, or else to a
 * newly spawned xdg-open. The check comes first on both routes. The caller does not wait for a
 * started handler: a detached thread collects its exit status.
 */
#include "foundation/Workspace.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace foundation {
namespace {

std::mutex openerMutex;
// Callers hold `openerMutex` while they use the returned reference.
std::function<bool(const std::string&)>& opener() {
    static std::function<bool(const std::string&)> f;
    return f;
}

bool spawnOpener(const std::string& location, std::string* error) {
    // argv needs writable characters, so both strings are local copies that outlive the spawn
    // call.
    std::string program = "xdg-open";
    std::string argument = location;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int result = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    // posix_spawnp returns the error number itself, so `result` and not errno gives the reason.
    if (result != 0) {
        if (error) *error = std::string("Could not start xdg-open: ") + std::strerror(result);
        return false;
    }
    // Reap the handler when it ends, so that it leaves no zombie behind.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace

bool isValidURL(const std::string& location) {
    const std::size_t colon = location.find(':');
    // Both sides of the colon must have text: "a:" and ":b" are refused, "a:b" passes.
    if (colon == std::string::npos || colon == 0 || colon + 1 >= location.size()) return false;
    if (!std::isalpha(static_cast<unsigned char>(location[0]))) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(location[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    for (unsigned char c : location)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

bool openURL(const std::string& location, std::string* error) {
    if (!isValidURL(location)) {
        if (error) *error = "Not a URL: " + location;
        return false;
    }
    std::function<bool(const std::string&)> replacement;
    {
        // Copied under the lock and called after its release, so a replacement may itself call
        // setURLOpenerForTesting.
        std::lock_guard lock(openerMutex);
        replacement = opener();
    }
    if (replacement) return replacement(location);
    return spawnOpener(location, error);
}

void setURLOpenerForTesting(std::function<bool(const std::string&)> replacementOpener) {
    std::lock_guard lock(openerMutex);
    opener() = std::move(replacementOpener);
}

} // namespace foundation
