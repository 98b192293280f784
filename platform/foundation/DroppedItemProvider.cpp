/*
 * Copies the path into a detached thread, so the handler does not depend on the provider's
 * lifetime.
 */
#include "foundation/DroppedItemProvider.h"

#include <thread>

namespace foundation {

void DroppedItemProvider::loadFileURL(FileHandler handler) const {
    std::thread([file = file_, handler = std::move(handler)] { handler(file); }).detach();
}

} // namespace foundation
