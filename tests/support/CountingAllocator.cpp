/*
 * Replaces the global new and delete with malloc and free so that a test can count the allocations
 * between start and stop. The switch and the counter are thread-local, so other threads'
 * allocations are not included.
 */
#include "CountingAllocator.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool counting = false;
thread_local long allocations = 0;

void* allocate(std::size_t size) {
    if (counting) ++allocations;
    // A request for zero bytes must still yield a valid pointer, but malloc(0) may return null,
    // which would look like exhausted memory.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

} // namespace

namespace testsupport {

void startCountingAllocations() noexcept {
    allocations = 0;
    counting = true;
}

long stopCountingAllocations() noexcept {
    counting = false;
    return allocations;
}

} // namespace testsupport

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
