// The direct port: endpoints, selections, the input port's reader, and the
// client's life, on the in-process virtual MIDI back end.
#include "RemoteModelFixture.h"

#include "midi/UmpBytes.h"
#include "midi/VirtualMidi.h"

namespace remotemodeltest {
namespace {

namespace vp = midi::virtualports;

const Bytes kInquiry = {0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};

class MidiTest : public RemoteModelTest {
protected:
    void SetUp() override {
        RemoteModelTest::SetUp();
        vp::reset();
        detectOnConstruction = true;
    }
    void TearDown() override {
        RemoteModelTest::TearDown();
        vp::reset();
    }
    // A destination that records what reaches it, with the virtual time.
    std::uint64_t recordingDestination(const std::string& portName) {
        return vp::addDestination(portName, [this](std::span<const std::uint8_t> b) {
            received.push_back({queue().now() - start, Bytes(b.begin(), b.end())});
        });
    }
    static std::uint32_t idOf(const std::vector<RemoteModel::Endpoint>& list,
                              const std::string& n) {
        for (const auto& e : list)
            if (e.name == n) return e.id;
        return 0;
    }
    std::vector<Sent> received;
};

TEST_F(MidiTest, ChoosingAPortSelectsItsTwoEndpointsListensAndAsksOnce) {
    recordingDestination("A");
    recordingDestination("B");
    const auto sourceB = vp::addSource("B");
    auto model = makeRemote("OG");
    record(*model);
    runUntil(1.0); // the first inquiry goes nowhere: no port yet
    received.clear();

    model->directPort = "B";
    EXPECT_TRUE(model->hasMidiClient());
    EXPECT_EQ(model->selectedDestination.get(), idOf(model->destinations.get(), "B"));
    EXPECT_EQ(model->selectedSource.get(), idOf(model->sources.get(), "B"));
    EXPECT_NE(model->selectedSource.get(), 0u);
    EXPECT_EQ(model->selectedDestinationName(), "B");
    EXPECT_EQ(vp::listenerCount(sourceB), 1u);
    EXPECT_EQ(defaults->string("directPort"), "B");
    EXPECT_EQ(defaults->string("destination"), "B");

    runUntil(1.0 + 0.299);
    EXPECT_TRUE(received.empty());
    runUntil(1.0 + 0.3);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].bytes, kInquiry);
    EXPECT_TRUE(sent.empty()); // nothing through the track
}

TEST_F(MidiTest, DuplexNamesRepeatWhatTheDestinationsRepeat) {
    vp::addDestination("A", {});
    vp::addDestination("B", {});
    vp::addDestination("A", {});
    vp::addSource("A");
    auto model = makeRemote("OG");
    model->setUpMIDI();
    EXPECT_EQ(model->duplexPortNames(), (std::vector<std::string>{"A", "A"}));
}

TEST_F(MidiTest, AnUnpluggedPortIsDeselectedAndSelectedAgainWhenItReturns) {
    auto destination = recordingDestination("Synth");
    auto source = vp::addSource("Synth");
    auto model = makeRemote("OG");
    model->directPort = "Synth";
    runUntil(1.0);
    ASSERT_NE(model->selectedDestination.get(), 0u);
    received.clear();

    vp::remove(destination);
    vp::remove(source);
    queue().runUntilIdle(); // the notification's refresh
    EXPECT_EQ(model->selectedDestination.get(), 0u);
    EXPECT_EQ(model->selectedSource.get(), 0u);

    destination = recordingDestination("Synth");
    source = vp::addSource("Synth");
    queue().runUntilIdle();
    EXPECT_NE(model->selectedDestination.get(), 0u);
    EXPECT_NE(model->selectedSource.get(), 0u);
    EXPECT_EQ(vp::listenerCount(source), 1u);
    runUntil(1.3);
    ASSERT_FALSE(received.empty()); // detection starts again on the port
    EXPECT_EQ(received.back().bytes, kInquiry);
}

TEST_F(MidiTest, AnEmptyPortNameSelectsNothingNotEvenANamelessPort) {
    vp::addDestination("", {});
    vp::addSource("");
    vp::addDestination("X", {});
    vp::addSource("X");
    auto model = makeRemote("OG");
    model->directPort = "X";
    ASSERT_NE(model->selectedDestination.get(), 0u);
    model->directPort = "";
    EXPECT_EQ(model->selectedDestination.get(), 0u);
    EXPECT_EQ(model->selectedSource.get(), 0u);
    EXPECT_EQ(defaults->string("directPort"), "");
    EXPECT_FALSE(model->canSendDirect());
}

TEST_F(MidiTest, AFailedClientIsToldAndTriedAgainNextTime) {
    vp::addDestination("Synth", {});
    vp::setClientCreationFails(true);
    auto model = makeRemote("OG");
    model->directPort = "Synth";
    EXPECT_EQ(model->status.get(), "MIDI client failed");
    EXPECT_FALSE(model->hasMidiClient());
    EXPECT_EQ(model->selectedDestination.get(), 0u);

    vp::setClientCreationFails(false);
    model->setUpMIDI();
    EXPECT_TRUE(model->hasMidiClient());
    EXPECT_NE(model->selectedDestination.get(), 0u);
}

TEST_F(MidiTest, NothingStaysOpenOnceTheModelIsGone) {
    vp::addDestination("Synth", {});
    const auto source = vp::addSource("Synth");
    auto model = makeRemote("OG");
    model->directPort = "Synth";
    ASSERT_EQ(vp::listenerCount(source), 1u);
    model.reset();
    settle();
    EXPECT_EQ(vp::listenerCount(source), 0u);
}

// The reader: what the input port delivers becomes complete messages for
// the main queue; here an identity reply and a patch dump show that they arrived.
TEST_F(MidiTest, TheReaderJoinsSysexPacketsAndSkipsWhatIsNotSysex) {
    const auto source = vp::addSource("Synth");
    vp::addDestination("Synth", {});
    auto model = makeRemote("OG");
    model->directPort = "Synth";

    const Bytes reply = {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x10, 0x06, 0x00,
                         0x02, 0x00, '0',  '1',  '2',  '0',  0xF7};
    midi::EventList list = midi::eventListFromBytes(reply);
    // A 64-bit packet and a channel message in the middle change nothing.
    list.packets.insert(list.packets.begin() + 1, {0, {0x40904000, 0x12340000}});
    list.packets.insert(list.packets.begin() + 1, {0, {0x20903C64}});
    vp::emitList(source, list);
    queue().runUntilIdle();
    EXPECT_EQ(model->detectedDevice.get(), "Matrix-1000 v01.20");

    // A continue and an end packet without their start give nothing.
    model->detectedDevice = "";
    midi::EventList tail = midi::eventListFromBytes(reply);
    tail.packets.erase(tail.packets.begin());
    vp::emitList(source, tail);
    queue().runUntilIdle();
    EXPECT_EQ(model->detectedDevice.get(), "");
}

// Packets wider than one word are skipped by their size: a later word that
// reads like a SysEx end must not cut the message being joined.
TEST_F(MidiTest, WiderPacketsOfOtherTypesAreSkippedWhole) {
    const auto source = vp::addSource("Synth");
    vp::addDestination("Synth", {});
    auto model = makeRemote("OG");
    model->directPort = "Synth";

    const Bytes reply = {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x10, 0x06, 0x00,
                         0x02, 0x00, '0',  '1',  '2',  '0',  0xF7};
    const std::vector<std::uint32_t> packets[] = {
        {0xB0000000, 0x33000000, 0x00000000},             // three words
        {0xD0000000, 0x00000000, 0x33000000, 0x00000000}, // four words
    };
    for (const auto& words : packets) {
        model->detectedDevice = "";
        midi::EventList list = midi::eventListFromBytes(reply);
        list.packets.insert(list.packets.begin() + 1, {0, words});
        vp::emitList(source, list);
        queue().runUntilIdle();
        EXPECT_EQ(model->detectedDevice.get(), "Matrix-1000 v01.20") << std::hex << words[0];
    }
}

TEST_F(MidiTest, AnOverlongSysexIsDroppedWholeAndTheNextOneArrives) {
    const auto source = vp::addSource("Synth");
    vp::addDestination("Synth", {});
    auto model = makeRemote("OG");
    model->directPort = "Synth";

    Bytes huge(9000, 0x11);
    huge.front() = 0xF0;
    huge.back() = 0xF7;
    huge[1] = 0x7E; // would read as an identity reply if it were cut short
    huge[3] = 0x06;
    huge[4] = 0x02;
    vp::emit(source, huge);
    queue().runUntilIdle();
    EXPECT_EQ(model->detectedDevice.get(), "");
    EXPECT_EQ(model->droppedInputCount(), 1u);

    const Bytes dump =
        MatrixProtocol::patchDumpMessageNumberToEditBuffer(MatrixProtocol::romPatch(200), 4, false);
    vp::emit(source, dump);
    queue().runUntilIdle();
    EXPECT_EQ(model->patch(), MatrixProtocol::romPatch(200));
}

TEST_F(MidiTest, AFloodOfInputCostsBoundedMemoryAndIsHandledInSlices) {
    const auto source = vp::addSource("Synth");
    vp::addDestination("Synth", {});
    auto model = makeRemote("Quell");
    model->directPort = "Synth";
    const Bytes favourites = {0xF0, 0x7D, 'Q', 'K', 0x03, 0x01, 0xF7};
    for (int i = 0; i < 5000; ++i)
        vp::emit(source, favourites);
    // Each turn of the main queue handles a slice and leaves room for other work.
    EXPECT_EQ(queue().runDue(), 1u);
    EXPECT_GT(queue().pendingCount(), 0u);
    queue().runUntilIdle();
    EXPECT_EQ(model->favourites().currentSet(), (std::set<std::int64_t>{0}));
    // The main queue ran only after the flood: all but the 256 waiting were dropped.
    EXPECT_EQ(model->droppedInputCount(), 5000u - 256u);
}

} // namespace
} // namespace remotemodeltest
