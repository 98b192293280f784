#pragma once

#include "foundation/MainQueue.h"

#include <gtest/gtest.h>

namespace vorn::testing {

// A fixture whose tests run the process's main queue on a virtual clock of
// their own, starting at `start` (1 s by default): time moves only when the
// test advances it.
class VirtualClockTest : public ::testing::Test {
protected:
    explicit VirtualClockTest(foundation::Nanoseconds start = 1'000'000'000) {
        queue_.useVirtualClock(start);
        foundation::MainQueue::setSharedForTesting(&queue_);
    }
    ~VirtualClockTest() override { foundation::MainQueue::setSharedForTesting(nullptr); }

    foundation::MainQueue queue_;
};

} // namespace vorn::testing
