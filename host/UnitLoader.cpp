/*
 * Locates a unit library, loads it into a registry and creates one unit from a component found
 * there. An empty path starts a search through the environment, the program's own folder and a
 * path fixed at build time. loadUnit builds on loadUnitLibrary and compares the registry before
 * and after the load to tell new components from old ones.
 */
#include "UnitLoader.h"

#include "VornUnitDescription.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace host {
namespace {

namespace fs = std::filesystem;

// The error_code overload turns a missing or unreadable path into false instead of an exception.
bool isFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Relies on Linux's /proc link to the running binary; where it cannot be read the result is empty
// and the caller skips this folder.
fs::path executableFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path{} : self.parent_path();
}

} // namespace

std::string defaultUnitLibrary() {
    // A variable that is set but empty counts as unset. Its value is returned without a file
    // check, so a wrong path fails at loading rather than falling through to the next candidates.
    if (const char* fromEnvironment = std::getenv(kUnitPathVariable);
        fromEnvironment != nullptr && *fromEnvironment != '\0') {
        return fromEnvironment;
    }
    if (const fs::path folder = executableFolder(); !folder.empty()) {
        for (const char* name : kVornLibraryFileNames) {
            if (isFile(folder / name)) return (folder / name).string();
        }
    }
#ifdef VORN_DEFAULT_AU_PATH
    if (isFile(VORN_DEFAULT_AU_PATH)) return VORN_DEFAULT_AU_PATH;
#endif
    return {};
}

bool loadUnitLibrary(AudioUnitRegistry& registry, const std::string& libraryPath,
                     std::string& loadedPath, std::string& error) {
    // Filled in before the load is tried, so after a failed load it still names the path that was
    // attempted.
    loadedPath = libraryPath.empty() ? defaultUnitLibrary() : libraryPath;
    // A bare name is a file in the current folder, never one the dynamic
    // loader would look for in the system's library folders.
    if (!loadedPath.empty() && loadedPath.find('/') == std::string::npos)
        loadedPath = "./" + loadedPath;
    if (loadedPath.empty()) {
        error = "no unit library found: build VornAU, pass --unit PATH or set " +
                std::string(kUnitPathVariable);
        return false;
    }
    std::string why;
    if (!registry.loadLibrary(loadedPath, &why)) {
        error = "cannot load " + loadedPath + ": " + why;
        return false;
    }
    return true;
}

bool loadUnit(AudioUnitRegistry& registry, const std::string& libraryPath,
              const std::optional<AudioComponentDescription>& component, LoadedUnit& loaded,
              std::string& error) {
    // Has to be taken before the load: afterwards the new components would be in it too, and the
    // search below would treat them all as known.
    const std::vector<AudioUnitRegistry::Component> before = registry.components();
    if (!loadUnitLibrary(registry, libraryPath, loaded.libraryPath, error)) return false;

    std::optional<AudioUnitRegistry::Component> chosen;
    // An explicit request has no fallback: if nothing matches it, loading fails rather than
    // playing another instrument.
    if (component) {
        chosen = registry.find(*component);
    } else if (auto vorn = registry.find(kVornInstrument)) {
        chosen = vorn;
    } else {
        // The first instrument the library added.
        const auto after = registry.components({kAudioUnitType_MusicDevice, 0, 0});
        for (const auto& candidate : after) {
            bool known = false;
            for (const auto& old : before)
                known = known || old.description == candidate.description;
            if (!known) {
                chosen = candidate;
                break;
            }
        }
    }
    if (!chosen) {
        error = loaded.libraryPath + " registers no matching instrument unit";
        return false;
    }
    std::string why;
    loaded.unit = registry.instantiate(chosen->description, &why);
    if (!loaded.unit) {
        error = why;
        return false;
    }
    loaded.component = *chosen;
    return true;
}

} // namespace host
