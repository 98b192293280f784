// Linked into a test program, this moves the user's folders of the whole
// program (home, settings, temporary files) into a fresh folder of its own
// before any test runs, so that no store, settings object or shared folder
// made by a test, on purpose or by accident, touches the developer's files.
// The folder is removed when the program ends.
#include "foundation/Paths.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

struct TestHome {
    TestHome() {
        const char* tmp = std::getenv("TMPDIR");
        const std::filesystem::path base = tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp";
        std::string name = "vorn-home-";
        name += std::to_string(::getpid());
        folder = base / name;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        std::filesystem::create_directories(folder / "tmp", ignored);
        foundation::Paths::setOverridesForTesting(
            {.home = folder, .config = folder / ".config", .temporary = folder / "tmp"});
    }
    ~TestHome() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
};

const TestHome home;

} // namespace
