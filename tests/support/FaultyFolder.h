#pragma once

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace vorn::testing {

// A folder where writing fails as it does on a full disk or a read-only one.
// A small tmpfs is mounted where the test may mount one (as root); otherwise
// a full disk is a file-size limit of this process (writes past 64 bytes
// fail with EFBIG), and a read-only folder one without write permission.
// `available()` is false for a read-only folder as root without mounting.
class FaultyFolder {
public:
    enum class Fault { full, readOnly };

    FaultyFolder(std::filesystem::path folder, Fault fault) : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
        if (::geteuid() == 0) {
            const unsigned long flags = fault == Fault::readOnly ? MS_RDONLY : 0;
            if (::mount("tmpfs", folder_.c_str(), "tmpfs", flags, "size=16k") == 0) {
                mounted_ = available_ = true;
                if (fault == Fault::full) fill();
                return;
            }
            // Root writes into any folder: without a mount only the full disk can be had.
            if (fault == Fault::readOnly) return;
        }
        if (fault == Fault::readOnly) {
            std::filesystem::permissions(folder_, std::filesystem::perms(0555));
        } else {
            ::getrlimit(RLIMIT_FSIZE, &saved_);
            previous_ = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit = saved_;
            limit.rlim_cur = 64;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            limited_ = true;
        }
        available_ = true;
    }
    ~FaultyFolder() { heal(); }
    FaultyFolder(const FaultyFolder&) = delete;
    FaultyFolder& operator=(const FaultyFolder&) = delete;

    bool available() const { return available_; }

    // Ends the fault: the folder takes writes again (empty when it was a mount).
    void heal() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
        if (limited_) {
            ::setrlimit(RLIMIT_FSIZE, &saved_);
            std::signal(SIGXFSZ, previous_);
        }
        if (available_ && !mounted_ && !limited_)
            std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
        mounted_ = limited_ = available_ = false;
    }

private:
    void fill() {
        const auto filler = folder_ / "filler";
        FILE* file = std::fopen(filler.c_str(), "wb");
        if (file == nullptr) return;
        std::vector<char> block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), file) == block.size() &&
               std::fflush(file) == 0) {
        }
        std::fclose(file);
    }

    std::filesystem::path folder_;
    bool mounted_ = false, limited_ = false, available_ = false;
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

} // namespace vorn::testing
