/*
 * Builds the current shared folder and the older ones from the same application support folder,
 * caching nothing between calls.
 */
#include "SharedFolder.h"

#include "foundation/Paths.h"

#include <system_error>

std::filesystem::path sharedFolderURL() {
    const std::filesystem::path folder =
        foundation::Paths::applicationSupportFolder() / "Halwick" / "Vorn";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

std::vector<std::filesystem::path> legacyFolderURLs() {
    const std::filesystem::path support = foundation::Paths::applicationSupportFolder();
    std::vector<std::filesystem::path> folders;
    for (const char* name : {"Tessel", "Vorn"}) {
        const std::filesystem::path folder = support / name;
        // Compared as normalized text, without resolving symbolic links; the call also creates the
        // shared folder as a side effect.
        if (folder.lexically_normal() != sharedFolderURL().lexically_normal())
            folders.push_back(folder);
    }
    return folders;
}
