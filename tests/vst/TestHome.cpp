// Every test process gets an empty home folder of its own, so that the shared
// folder and the settings of the plug-in (made in this process, or in a
// loaded bundle) never touch the user's real ones.
#include "Module.h"

#include "foundation/Paths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

class TestHome final : public ::testing::Environment {
public:
    void SetUp() override {
        static std::atomic<int> counter{0};
        folder_ = std::filesystem::temp_directory_path() /
                  ("vorn-vst-home-" + std::to_string(::getpid()) + "-" +
                   std::to_string(counter.fetch_add(1)));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        foundation::Paths::setOverridesForTesting({folder_, folder_ / ".config", std::nullopt});
        ::setenv(vorn::module::kTestHomeVariable, folder_.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::filesystem::path folder_;
};

[[maybe_unused]] ::testing::Environment* const kHome =
    ::testing::AddGlobalTestEnvironment(new TestHome());

} // namespace
