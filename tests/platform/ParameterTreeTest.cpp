/*
 * Exercises a parameter tree through one small fixture: two top-level parameters around a group of
 * two. Each test builds a fresh tree, finds parameters by address or key path and follows their
 * values. setValue stores a number and tells the implementor's observer and the host observers,
 * while value() reads the number back or asks a provider when one is set. The tree owns its nodes,
 * so the raw pointers and references taken from it are good only while the test holds its shared
 * pointer.
 */
#include "audiounit/AUParameterTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr AudioUnitParameterOptions kReadWrite =
    kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;

// The order of the pushes matters, since the first test expects the group's children between
// volume and m0_dest. The addresses 1, 3, 4 and 2002 have gaps, so a lookup that took an address
// for an index would fail.
std::shared_ptr<AUParameterTree> makeTree() {
    // The children come first because createGroup takes over the finished vector, and createTree
    // does the same with the top level.
    std::vector<std::unique_ptr<AUParameterNode>> stereo;
    stereo.push_back(AUParameterTree::createParameter("stereoWidth", "Stereo Spread", 3, 0, 127,
                                                      AudioUnitParameterUnit::generic, kReadWrite));
    // The range 0 to 1 matches the two strings: 0 reads Off and 1 reads On.
    stereo.push_back(AUParameterTree::createParameter("autoPan", "Auto Pan", 4, 0, 1,
                                                      AudioUnitParameterUnit::indexed, kReadWrite,
                                                      {"Off", "On"}));
    std::vector<std::unique_ptr<AUParameterNode>> top;
    top.push_back(AUParameterTree::createParameter("volume", "Volume", 1, 0, 1,
                                                   AudioUnitParameterUnit::linearGain,
                                                   kReadWrite | kAudioUnitParameterFlag_CanRamp));
    top.push_back(AUParameterTree::createGroup("stereo", "Stereo", std::move(stereo)));
    top.push_back(AUParameterTree::createParameter("m0_dest", "Bus 0 Destination", 2002, 0, 3,
                                                   AudioUnitParameterUnit::indexed, kReadWrite,
                                                   {"None", "DCO 1", "DCO 2", "VCF"}));
    return AUParameterTree::createTree(std::move(top));
}

} // namespace

TEST(ParameterTree, LooksUpByAddressKeyPathAndIdentifier) {
    const auto tree = makeTree();
    std::vector<std::string> order;
    for (AUParameter* p : tree->allParameters())
        order.push_back(p->identifier());
    // The group is absent from this list, but its parameters stand where the group does.
    EXPECT_EQ(order, (std::vector<std::string>{"volume", "stereoWidth", "autoPan", "m0_dest"}));

    ASSERT_NE(tree->parameterWithAddress(4), nullptr);
    EXPECT_EQ(tree->parameterWithAddress(4)->identifier(), "autoPan");
    EXPECT_EQ(tree->parameterWithAddress(4)->keyPath(), "stereo.autoPan");
    EXPECT_EQ(tree->parameterWithAddress(4)->tree(), tree.get());
    EXPECT_EQ(tree->parameterWithAddress(999), nullptr);

    // These compare pointers, so both lookups must reach the same node and not an equal copy.
    EXPECT_EQ(tree->nodeWithKeyPath("stereo.autoPan"), tree->parameterWithAddress(4));
    EXPECT_EQ(tree->nodeWithKeyPath("volume"), tree->parameterWithAddress(1));
    ASSERT_NE(tree->nodeWithKeyPath("stereo"), nullptr);
    EXPECT_EQ(tree->nodeWithKeyPath("stereo")->asGroup()->displayName(), "Stereo");
    // A path has to match from the root. The tree does hold a volume, but not inside the group.
    EXPECT_EQ(tree->nodeWithKeyPath("stereo.volume"), nullptr);
    // A parameter has no children, so a path that goes on past one finds nothing.
    EXPECT_EQ(tree->nodeWithKeyPath("volume.x"), nullptr);
    EXPECT_EQ(tree->parameterWithIdentifier("m0_dest")->address(), 2002u);
    EXPECT_TRUE(tree->parameterWithAddress(1)->flags() & kAudioUnitParameterFlag_CanRamp);
}

TEST(ParameterTree, ObserverLearnsEachValueBeforeSetValueReturns) {
    const auto tree = makeTree();
    // This vector needs no lock: the observer runs on the thread that calls setValue, and join()
    // puts the second thread's write before the reads below.
    std::vector<std::pair<AUParameterAddress, AUValue>> seen;
    std::thread::id observerThread;
    tree->setImplementorValueObserver([&](AUParameter& p, AUValue v) {
        seen.emplace_back(p.address(), v);
        observerThread = std::this_thread::get_id();
    });

    AUParameter& width = *tree->parameterWithAddress(3);
    width.setValue(200.0f); // out of range: passed on as given
    // Nothing waits here, so the count is right only if the observer has run by the time setValue
    // returns.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (std::pair<AUParameterAddress, AUValue>{3, 200.0f}));
    EXPECT_EQ(width.value(), 200.0f);

    std::thread other([&] { tree->parameterWithAddress(4)->setValue(1.0f); });
    // The id must be taken before join(), because a joined std::thread no longer stands for a
    // thread and returns the default id.
    const auto otherId = other.get_id();
    other.join();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], (std::pair<AUParameterAddress, AUValue>{4, 1.0f}));
    EXPECT_EQ(observerThread, otherId);
}

TEST(ParameterTree, ProviderAnswersValueAndHostObserversSkipTheOriginator) {
    const auto tree = makeTree();
    // For address 2002 this gives 20020, far outside the range 0 to 3, so it cannot be confused
    // with a stored value.
    tree->setImplementorValueProvider(
        [](AUParameter& p) { return static_cast<AUValue>(p.address() * 10); });
    EXPECT_EQ(tree->parameterWithAddress(2002)->value(), 20020.0f);
    tree->parameterWithAddress(2002)->setValue(2.0f);
    EXPECT_EQ(tree->parameterWithAddress(2002)->value(), 20020.0f); // the provider still decides
    // setValue still updates the stored number, though value() does not show it while a provider
    // is set.
    EXPECT_EQ(tree->parameterWithAddress(2002)->storedValue(), 2.0f);

    struct Call {
        char observer;
        AUParameterAddress address;
        AUValue value;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    const auto a = tree->tokenByAddingParameterObserver([&](AUParameterAddress address, AUValue v) {
        calls.push_back({'a', address, v});
    });
    const auto b = tree->tokenByAddingParameterObserver([&](AUParameterAddress address, AUValue v) {
        calls.push_back({'b', address, v});
    });
    // The first set has no originator and reaches a and b. The second names a's token, so b alone
    // hears 6. By the third b is removed and a alone hears 7, which makes four calls.
    tree->parameterWithAddress(3)->setValue(5.0f);
    tree->parameterWithAddress(3)->setValue(6.0f, a);
    tree->removeParameterObserver(b);
    tree->parameterWithAddress(3)->setValue(7.0f);
    EXPECT_EQ(calls,
              (std::vector<Call>{{'a', 3, 5.0f}, {'b', 3, 5.0f}, {'b', 3, 6.0f}, {'a', 3, 7.0f}}));
}

TEST(ParameterTree, StringFromValueUsesTheCallbackElseTheValueStrings) {
    const auto tree = makeTree();
    AUParameter& pan = *tree->parameterWithAddress(4);
    AUParameter& width = *tree->parameterWithAddress(3);
    struct Case {
        AUValue value;
        const char* text;
    };
    // Here 0.6 rounds to index 1, where cutting off the fraction would give Off. The values 2 and
    // -1 have no string and come out as plain numbers.
    const Case panCases[] = {{0.0f, "Off"}, {1.0f, "On"}, {0.6f, "On"}, {2.0f, "2"}, {-1.0f, "-1"}};
    for (const Case& c : panCases)
        EXPECT_EQ(pan.stringFromValue(&c.value), c.text) << c.value;
    width.setValue(64.0f);
    // A null pointer asks for the text of the current value, hence the set just before. This
    // parameter has no value strings, so the number itself is printed.
    EXPECT_EQ(width.stringFromValue(nullptr), "64");

    // A callback on a group serves the parameters below it only.
    auto* stereo = tree->nodeWithKeyPath("stereo")->asGroup();
    stereo->setImplementorStringFromValueCallback([](AUParameter& p, const AUValue* v) {
        return p.identifier() + ":" + (v ? std::to_string(static_cast<int>(*v)) : "current");
    });
    const AUValue one = 1.0f;
    EXPECT_EQ(pan.stringFromValue(&one), "autoPan:1");
    // The callback receives the null pointer as it was passed, not a pointer to the current 64.
    EXPECT_EQ(width.stringFromValue(nullptr), "stereoWidth:current");
    const AUValue three = 3.0f;
    // This parameter is outside the group and still uses its own strings, where index 3 is VCF.
    EXPECT_EQ(tree->parameterWithAddress(2002)->stringFromValue(&three), "VCF");
}

TEST(ParameterTree, ValuesAndObserversMayBeUsedFromSeveralThreads) {
    const auto tree = makeTree();
    AUParameter& width = *tree->parameterWithAddress(3);
    std::atomic<int> observed{0};
    tree->setImplementorValueObserver([&](AUParameter&, AUValue) { observed.fetch_add(1); });
    constexpr int kSets = 2000;
    std::thread setter([&] {
        for (int i = 0; i < kSets; ++i)
            width.setValue(static_cast<AUValue>(i % 128));
    });
    // Adding and removing an observer 200 times changes the observer list while the other thread
    // is sending notifications.
    std::thread host([&] {
        for (int i = 0; i < 200; ++i) {
            const auto token =
                tree->tokenByAddingParameterObserver([](AUParameterAddress, AUValue) {});
            // The two threads are not in step, so any value set so far may turn up and the range
            // is as much as can be checked.
            const AUValue v = width.value();
            EXPECT_TRUE(v >= 0.0f && v < 128.0f);
            tree->removeParameterObserver(token);
        }
    });
    setter.join();
    host.join();
    EXPECT_EQ(observed.load(), kSets);
    // The last value set is 1999 % 128 = 79.
    EXPECT_EQ(width.value(), static_cast<AUValue>((kSets - 1) % 128));
}
