/*
 * Sets and reads a shared cancel flag; an empty handle ignores cancel and reports false.
 */
#include "foundation/WorkItem.h"

namespace foundation {

void WorkItem::cancel() noexcept {
    if (state_) state_->cancelled.store(true, std::memory_order_release);
}

bool WorkItem::isCancelled() const noexcept {
    return state_ && state_->cancelled.load(std::memory_order_acquire);
}

} // namespace foundation
