/*
 * Checks that each assignment to a published value notifies, first the observer given at
 * construction with the old value, then the subscribers in the order they joined with the new one.
 * A subscription lasts as long as its token, so the tests hold tokens in named variables.
 */
#include "foundation/Published.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using foundation::Published;
using foundation::Subscription;

TEST(Published, EveryAssignmentRunsTheObserverWithTheOldValueThenTheSubscribers) {
    std::vector<std::string> calls;
    Published<int> value(1,
                         [&](const int& old) { calls.push_back("didSet " + std::to_string(old)); });
    Subscription a =
        value.subscribe([&](const int& v) { calls.push_back("a " + std::to_string(v)); });
    Subscription b =
        value.subscribe([&](const int& v) { calls.push_back("b " + std::to_string(v)); });

    value = 2;
    value = 2; // an equal value notifies too

    EXPECT_EQ(calls,
              (std::vector<std::string>{"didSet 1", "a 2", "b 2", "didSet 2", "a 2", "b 2"}));
    EXPECT_EQ(value.get(), 2);
    // The generation counts assignments, equal ones included, but not the initial value.
    EXPECT_EQ(value.generation(), 2u);
}

TEST(Published, SubscriptionsEndWithTheirTokenOrTheValue) {
    int seen = 0;
    // On the heap, so that the value can be destroyed before the token `kept`.
    auto value = std::make_unique<Published<int>>(0);
    Subscription kept = value->subscribe([&](const int&) { ++seen; });
    {
        // This token ends with the block. Were its callback still called, seen would be 101.
        Subscription dropped = value->subscribe([&](const int&) { seen += 100; });
    }
    value->set(5);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(value->subscriberCount(), 1u);

    value.reset();
    kept.cancel(); // the value is gone: cancelling is harmless
    EXPECT_FALSE(kept.active());
}

TEST(Published, ASubscriberCancelledDuringANotificationIsNotCalled) {
    Published<int> value(0);
    Subscription second;
    int secondCalls = 0;
    // The lambda refers to `second` before it holds a subscription; it is filled before the
    // assignment that triggers the call.
    Subscription first = value.subscribe([&](const int&) { second.cancel(); });
    second = value.subscribe([&](const int&) { ++secondCalls; });
    value = 1;
    EXPECT_EQ(secondCalls, 0);
}

} // namespace
