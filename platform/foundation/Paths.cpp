/*
 * Works out each folder anew on every call: an override that holds a value wins, then come the
 * environment, the password database and fixed defaults. The home folder is the base of the
 * application support folder and of the usual settings folder, so overriding it moves both. The
 * overrides are one shared value behind a mutex and are handed out as copies.
 */
#include "foundation/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace foundation {

namespace {

// Built on first use, so it is ready even for a caller that runs during static initialisation.
std::mutex& overridesMutex() {
    static std::mutex mutex;
    return mutex;
}

Paths::Overrides& overrides() {
    static Paths::Overrides value;
    return value;
}

// The member pointer picks the field, so one locked read serves all three overrides.
std::optional<std::filesystem::path>
overridden(std::optional<std::filesystem::path> Paths::Overrides::*field) {
    std::lock_guard lock(overridesMutex());
    return overrides().*field;
}

std::optional<std::string> passwordDatabaseHome() {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no suggestion; 16384 bytes are used then.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit. The buffer doubles until it reaches 1 MiB; an entry
        // too big even for that counts as none.
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == 0)
            return std::nullopt;
        // pw_dir points into the local buffer, so the text is copied out before that goes away.
        return std::string(found->pw_dir);
    }
}

} // namespace

std::filesystem::path Paths::resolveHome(const std::optional<std::string>& passwordHome,
                                         const char* environmentHome) {
    if (passwordHome && !passwordHome->empty()) return *passwordHome;
    if (environmentHome != nullptr && environmentHome[0] != 0) return environmentHome;
    return "/";
}

std::filesystem::path Paths::homeFolder() {
    if (auto home = overridden(&Overrides::home)) return *home;
    return resolveHome(passwordDatabaseHome(), std::getenv("HOME"));
}

std::filesystem::path Paths::applicationSupportFolder() {
    return homeFolder() / ".local" / "share";
}

std::filesystem::path Paths::configFolder() {
    if (auto config = overridden(&Overrides::config)) return *config;
    // A test's home keeps its settings too, whatever the environment says.
    if (overridden(&Overrides::home)) return homeFolder() / ".config";
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    return homeFolder() / ".config";
}

std::filesystem::path Paths::temporaryFolder() {
    if (auto temporary = overridden(&Overrides::temporary)) return *temporary;
    const char* tmp = std::getenv("TMPDIR");
    if (tmp != nullptr && tmp[0] != 0) return tmp;
    return "/tmp";
}

Paths::Overrides Paths::overridesForTesting() {
    std::lock_guard lock(overridesMutex());
    return overrides();
}

void Paths::setOverridesForTesting(Overrides value) {
    std::lock_guard lock(overridesMutex());
    overrides() = std::move(value);
}

} // namespace foundation
