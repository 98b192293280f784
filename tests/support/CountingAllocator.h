#pragma once

// A test program that compiles CountingAllocator.cpp replaces the global
// allocation functions with ones that count the calls made on a thread while
// counting is on there.
namespace testsupport {

void startCountingAllocations() noexcept;
// Stops counting on this thread and returns how many allocations it saw.
long stopCountingAllocations() noexcept;

} // namespace testsupport
