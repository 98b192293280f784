#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace foundation {

// One item the user dropped: it hands over its file location later, on a
// thread of its own, as the desktop's drop protocol does once the data has
// arrived. An item without a file answers none.
class DroppedItemProvider {
public:
    using FileHandler = std::function<void(std::optional<std::filesystem::path> file)>;

    explicit DroppedItemProvider(std::optional<std::filesystem::path> file)
        : file_(std::move(file)) {}

    // Any thread. Calls `handler` once, on a new thread, and returns at once.
    void loadFileURL(FileHandler handler) const;

private:
    std::optional<std::filesystem::path> file_;
};

using DroppedItems = std::vector<std::shared_ptr<const DroppedItemProvider>>;

// Access to a file the user chose. Linux has no app sandbox and no
// security-scoped locations: starting access grants nothing and answers false,
// so callers end nothing.
inline bool startAccessingSecurityScopedResource(const std::filesystem::path&) {
    return false;
}
inline void stopAccessingSecurityScopedResource(const std::filesystem::path&) {}

} // namespace foundation
