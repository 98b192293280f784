/*
 * Loads the built instrument module into a fresh registry, looks its component up by type and
 * subtype, and instantiates it to check its identity, MIDI output name and preset count.
 */
#include "MatrixAudioUnit.h"
#include "VornAUComponent.h"

#include "audiounit/AudioUnitRegistry.h"
#include "foundation/MainQueue.h"

#include <gmock/gmock.h>

namespace {

TEST(VornAUModuleTest, TheLibraryRegistersTheInstrument) {
    foundation::MainQueue queue;
    queue.useVirtualClock();
    foundation::MainQueue* previous = foundation::MainQueue::setSharedForTesting(&queue);
    {
        AudioUnitRegistry registry;
        std::string error;
        ASSERT_TRUE(registry.loadLibrary(VORN_AU_MODULE, &error)) << error;
        // The zero manufacturer acts as a wildcard, so the maker is checked on the result instead
        // of being assumed by the search.
        const auto component =
            registry.find({kAudioUnitType_MusicDevice, fourCharCode("Vorn"), 0, 0, 0});
        ASSERT_TRUE(component.has_value());
        EXPECT_EQ(component->description, kVornAUComponent);
        EXPECT_EQ(component->description.componentManufacturer, fourCharCode("Halw"));
        auto unit = registry.instantiate(kVornAUComponent, &error);
        ASSERT_NE(unit, nullptr) << error;
        EXPECT_THAT(unit->MIDIOutputNames(), testing::ElementsAre("Vorn Out"));
        EXPECT_EQ(unit->factoryPresets().size(), 1000u);
        EXPECT_EQ(unit->componentDescription(), kVornAUComponent);
    }
    // Put back after the inner scope has destroyed the unit and the registry, while the local
    // queue still exists.
    foundation::MainQueue::setSharedForTesting(previous);
}

} // namespace
