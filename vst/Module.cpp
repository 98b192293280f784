/*
 * Counts the host's entries into the module and ties the life of the shared factory and run-loop
 * pump to that count. Every read or change of the count holds one mutex, so entries and exits from
 * different threads are serialised. The bundle path and the vendor address do not depend on it.
 */
#include "Module.h"

#include "PluginFactory.h"
#include "RunLoopPump.h"

#include "foundation/Paths.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <mutex>

namespace vorn {
namespace module {

namespace {

std::mutex entryMutex;
int entryCount = 0;

} // namespace

bool enter(void*) {
    std::lock_guard lock(entryMutex);
    static bool prepared = false;
    // Stays set after the last exit, so a later entry does not read the variable again.
    if (!prepared) {
        prepared = true;
        // Tests keep the module away from the user's real home: the shared
        // folder and the settings then live under this folder.
        const char* home = std::getenv(kTestHomeVariable);
        if (home != nullptr && home[0] == '/') {
            const std::filesystem::path folder(home);
            foundation::Paths::setOverridesForTesting({folder, folder / ".config", std::nullopt});
        }
    }
    ++entryCount;
    return true;
}

bool exit() {
    std::lock_guard lock(entryMutex);
    if (entryCount == 0) return false;
    // Entered twice, the first exit takes 2 to 1 and releases nothing; the second reaches 0.
    if (--entryCount == 0) {
        PluginFactory::releaseShared();
        RunLoopPump::shared().shutdown();
    }
    return true;
}

int entries() {
    std::lock_guard lock(entryMutex);
    return entryCount;
}

std::string bundleFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&bundleFolder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    // …/Vorn.vst3/Contents/x86_64-linux/Vorn.so
    const std::filesystem::path binary = std::filesystem::absolute(info.dli_fname);
    // Three steps up: Vorn.so to x86_64-linux, to Contents, to Vorn.vst3.
    const std::filesystem::path bundle = binary.parent_path().parent_path().parent_path();
    if (binary.parent_path().parent_path().filename() != "Contents" ||
        bundle.extension() != ".vst3")
        return {};
    return bundle.string();
}

} // namespace module

const char* vendorUrl() noexcept {
#ifdef VORN_VENDOR_URL
    return VORN_VENDOR_URL;
#else
    return "";
#endif
}

} // namespace vorn
