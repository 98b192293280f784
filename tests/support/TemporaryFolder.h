/*
 * Gives a test a directory of its own under TMPDIR, or under /tmp when that is unset or empty, and
 * deletes it on destruction.
 */
#pragma once

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace vorn::testing {

// A fresh folder for one test, unique by process id and a counter, removed
// with everything in it when the object goes.
class TemporaryFolder {
public:
    TemporaryFolder() {
        static std::atomic<int> counter{0};
        const char* tmp = std::getenv("TMPDIR");
        const std::filesystem::path base = tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp";
        path_ =
            base / ("vorn-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Process ids come round again, so a folder of this name may be left from an earlier run.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        // A test may have taken the write permission away, and then the entries could not be
        // deleted. The error code overloads keep the destructor from throwing.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace vorn::testing
