#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace foundation {

// Where the user's files live. The home folder is the real one from the
// password database, so that every process of the user (a sandboxed host's
// included, whatever it sets $HOME or $XDG_DATA_HOME to) meets in one place.
//
// Any thread. The test seam is set once, before anything asks for a path.
class Paths {
public:
    struct Overrides {
        std::optional<std::filesystem::path> home;      // in place of the real home
        std::optional<std::filesystem::path> config;    // in place of $XDG_CONFIG_HOME
        std::optional<std::filesystem::path> temporary; // in place of $TMPDIR
    };

    Paths() = delete;

    // The home-folder field of the password-database entry of the real user id;
    // $HOME only when there is no entry or it has no home folder.
    static std::filesystem::path homeFolder();
    // The user's Application Support folder: the home folder's ".local/share"
    // (the XDG default, taken from the real home, never from $XDG_DATA_HOME).
    static std::filesystem::path applicationSupportFolder();
    // Settings: $XDG_CONFIG_HOME when it is an absolute path, else home + ".config".
    static std::filesystem::path configFolder();
    // $TMPDIR when set and not empty, else "/tmp".
    static std::filesystem::path temporaryFolder();

    // The home rule as a pure function: the password entry's home when it has
    // one, else the environment's $HOME, else "/".
    static std::filesystem::path resolveHome(const std::optional<std::string>& passwordHome,
                                             const char* environmentHome);

    // Test seam: every later call answers from `overrides` where they hold a
    // value. Call it before any store or settings object exists.
    static void setOverridesForTesting(Overrides overrides);
    static Overrides overridesForTesting();
};

} // namespace foundation
