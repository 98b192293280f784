/*
 * Edits go into a model and are checked at up to three places: the value and patch byte it keeps,
 * the messages that leave, and the flag telling of unsaved changes. A test makes a model for a
 * stored mode, has record() collect its output in the shared list, edits, and lets the queue
 * settle where messages may still wait. Recording has to start before the edit whose messages are
 * counted. Where one test uses several models, the list is cleared between them, since they all
 * write to it.
 */
#include "RemoteModelFixture.h"

#include "MatrixProtocol.h"

#include <algorithm>

namespace remotemodeltest {
namespace {

using EditsTest = RemoteModelTest;

const Bytes kInquiry = bytes({0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7});

// One NRPN edit leaves as three messages, the last carrying the value plus 64, so 63 goes out as
// 127. The value is clamped before it is compared with the old one: 200 becomes 63, and a later
// 100 also becomes 63 and sends nothing.
TEST_F(EditsTest, ValueIsClampedAndAnUnchangedValueSendsNothing) {
    auto model = makeRemote("Quell");
    record(*model);
    const auto& info = *model->parameter(0); // 0..63
    model->setValue(info, 200);
    EXPECT_EQ(model->value(info), 63);
    EXPECT_EQ(MatrixProtocol::valueOfByteInPatch(info.byte(), model->patch()), 63);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].bytes, bytes({0xB0, 0x06, 63 + 64}));
    model->setValue(info, 63);
    model->setValue(info, 100);
    EXPECT_EQ(sent.size(), 3u);
}

// A negative value has two forms: two's complement in the patch, where -5 is 0xFB, and an offset
// of 64 in the message, where it is 59.
TEST_F(EditsTest, SignedParameterTakesItsValue) {
    auto model = makeRemote("Quell");
    record(*model);
    const auto& detune = *model->parameter(12);
    model->setValue(detune, -5);
    EXPECT_EQ(model->value(detune), -5);
    EXPECT_EQ(model->patch()[19], 0xFB);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].bytes.back(), -5 + 64);
}

// NRPN through the track; the parameter-edit SysEx through a direct port and
// to a Matrix-6 whatever the transport.
TEST_F(EditsTest, MessageFormFollowsModeAndTransport) {
    struct Case {
        const char* mode;
        bool direct;
        bool sysex;
    };
    const Case cases[] = {{"OG", false, false},
                          {"OG", true, true},
                          {"Matrix 6", false, true},
                          {"Matrix 6", true, true},
                          {"Quell", false, false}};
    for (const auto& c : cases) {
        sent.clear();
        // Settings saved by the model of the case before must not reach the next one.
        defaults = foundation::UserDefaults::inMemory();
        auto model = makeRemote(c.mode);
        record(*model);
        std::vector<std::vector<std::uint32_t>> lists;
        if (c.direct) {
            model->directPort = "Port";
            // A changed port or destination can schedule a device inquiry. Each change is followed
            // by a cancel, or the inquiry would add a list and upset the count of one.
            model->cancelDetectionForTesting();
            model->selectedDestination = 7;
            model->cancelDetectionForTesting();
            model->eventListOutput = [&](const std::vector<std::uint32_t>& words) {
                lists.push_back(words);
                return true;
            };
        }
        model->setValue(*model->parameter(10), 20);
        settle();
        const Bytes expected = c.sysex ? MatrixProtocol::parameterEditMessageValue(10, 20)
                                       : model->nrpnMessage(10, 20);
        if (c.direct) {
            EXPECT_TRUE(sent.empty());
            ASSERT_EQ(lists.size(), 1u);
            EXPECT_EQ(lists[0].size(), 2u); // one packet: F0 10 06 06 0A 14 F7
        } else {
            // The NRPN leaves in several pieces while nrpnMessage gives one byte list, so the
            // pieces are joined before they are compared.
            Bytes joined;
            for (const auto& s : sent)
                joined.insert(joined.end(), s.bytes.begin(), s.bytes.end());
            EXPECT_EQ(joined, expected) << c.mode;
        }
    }
}

// With a port set but no destination chosen, the message is neither kept waiting nor sent through
// the track instead: no list, nothing recorded, an empty queue.
TEST_F(EditsTest, DirectPathWithoutDestinationDropsTheMessage) {
    auto model = makeRemote("OG");
    record(*model);
    int lists = 0;
    model->eventListOutput = [&](const std::vector<std::uint32_t>&) {
        ++lists;
        return true;
    };
    model->directPort = "Port";
    model->setValue(*model->parameter(10), 20);
    settle();
    EXPECT_EQ(lists, 0);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(model->waitingCount(), 0u);
}

// Destination 33 exists only in the emulation: a hardware unit is sent 0,
// while the patch keeps what the user chose.
TEST_F(EditsTest, HardwareRouteToPanIsSentAsDestinationZero) {
    for (const auto& [mode, sentDestination] :
         {std::pair{"OG", 0}, std::pair{"Matrix 6", 0}, std::pair{"Quell", 33}}) {
        sent.clear();
        auto model = makeRemote(mode);
        record(*model);
        model->setValue(*model->busParameter(3, 3), 33);
        settle();
        EXPECT_EQ(model->patch()[115], 33) << mode;
        ASSERT_EQ(sent.size(), 1u) << mode;
        // Only the destination is set here. Source and amount are read back from the model,
        // because the edit message carries the whole route.
        EXPECT_EQ(sent[0].bytes, MatrixProtocol::busEditMessageSourceAmountDestination(
                                     3, model->value(*model->busParameter(3, 1)),
                                     model->value(*model->busParameter(3, 2)), sentDestination))
            << mode;
    }
}

TEST_F(EditsTest, BusAmountEditCarriesTheWholeRouteUnderItsKey) {
    auto model = makeRemote("OG");
    recordInquiries = true; // the test queues one itself
    record(*model);
    // The inquiry holds the queue for 0.1 s, so the four edits after it all wait. They share the
    // key 1000 + 2 for the route, and each replaces the one before: the amount -20 never leaves,
    // and the single message at 0.1 carries 4, 30 and 7.
    model->queueMessage(kInquiry, 0.1);
    model->setValue(*model->busParameter(2, 1), 4);
    model->setValue(*model->busParameter(2, 2), -20);
    model->setValue(*model->busParameter(2, 3), 7);
    model->setValue(*model->busParameter(2, 2), 30);
    settle();
    ASSERT_EQ(sent.size(), 2u); // the inquiry, then one bus edit of key 1002
    EXPECT_EQ(sent[1].bytes, MatrixProtocol::busEditMessageSourceAmountDestination(2, 4, 30, 7));
    EXPECT_EQ(sent[1].time, at(0.1));
}

TEST_F(EditsTest, StereoWidthAndAutoPan) {
    auto model = makeRemote("Quell");
    record(*model);
    // Clamped to 0, which the width already is, so nothing is sent. 300 becomes 127 and is sent;
    // the second setAutoPan(true) changes nothing and is not.
    model->setStereoWidth(-5);
    EXPECT_EQ(model->stereoWidth.get(), 0);
    EXPECT_TRUE(sent.empty());
    model->setStereoWidth(300);
    EXPECT_EQ(model->stereoWidth.get(), 127);
    model->setAutoPan(true);
    model->setAutoPan(true);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].bytes, bytes({0xF0, 0x7D, 'Q', 'K', 0x10, 127, 0, 0xF7}));
    EXPECT_EQ(sent[1].bytes, bytes({0xF0, 0x7D, 'Q', 'K', 0x10, 127, 1, 0xF7}));
    EXPECT_EQ(model->extensionBytes(), bytes({127, 1}));

    sent.clear();
    auto hardware = makeRemote("OG");
    record(*hardware);
    // A hardware unit is sent no extension message, but the model still keeps the value.
    hardware->setStereoWidth(40);
    hardware->setAutoPan(true);
    settle();
    EXPECT_EQ(hardware->stereoWidth.get(), 40);
    EXPECT_TRUE(sent.empty());
}

TEST_F(EditsTest, ExtensionBytesApply) {
    struct Case {
        std::optional<Bytes> ext;
        std::int64_t width;
        bool autoPan;
    };
    // The width is the low seven bits of the first byte (0x85 gives 5) and auto-pan is bit 0 of
    // the second, so 0x02 leaves it off. A missing byte counts as zero. One model runs through all
    // cases in this order, so the third shows the width going back from 64 to 0.
    const Case cases[] = {{bytes({0x85, 0x03}), 5, true},
                          {bytes({0x40}), 64, false},
                          {std::nullopt, 0, false},
                          {bytes({}), 0, false},
                          {bytes({0x10, 0x02}), 16, false}};
    auto model = makeRemote("Quell");
    record(*model);
    for (const auto& c : cases) {
        model->applyExtensionBytes(c.ext);
        EXPECT_EQ(model->stereoWidth.get(), c.width);
        EXPECT_EQ(model->autoPan.get(), c.autoPan);
    }
    // Taking over extension bytes is not an edit and is not echoed to the device.
    EXPECT_TRUE(sent.empty());
}

TEST_F(EditsTest, ParameterBit) {
    auto model = makeRemote("Quell");
    const auto& info = *model->parameter(48); // keyboard mode 0..3
    struct Case {
        std::int64_t start, bit;
        bool on;
        std::int64_t result;
    };
    // 1 with bit 1 on gives 3, and 3 with bit 0 off gives 2. Bits 64 and -1 lie outside a 64-bit
    // value, where a shift would be undefined, so they must leave the value alone.
    const Case cases[] = {{1, 1, true, 3}, {3, 0, false, 2}, {2, 64, true, 2}, {2, -1, true, 2}};
    for (const auto& c : cases) {
        model->setValue(info, c.start);
        model->setParameterBit(info, c.bit, c.on);
        EXPECT_EQ(model->value(info), c.result) << c.start << " " << c.bit;
    }
    // Wider ranges: 5 with bit 1 on gives 7, with bit 0 off gives 4.
    const auto& wide = *model->parameter(0);
    model->setValue(wide, 5);
    model->setParameterBit(wide, 1, true);
    EXPECT_EQ(model->value(wide), 7);
    // Set back to 5 first: the step before left 7, and 7 with bit 0 off would give 6.
    model->setValue(wide, 5);
    model->setParameterBit(wide, 0, false);
    EXPECT_EQ(model->value(wide), 4);
}

TEST_F(EditsTest, ResettingToLoadedValuesClearsHasChanges) {
    auto model = makeEmbedded();
    record(*model);
    const auto& cutoff = *model->parameter(21);
    const auto& route = *model->busParameter(1, 2);
    const Bytes before = model->patch();
    EXPECT_FALSE(model->loaded().has_value());

    const std::int64_t v = model->value(cutoff);
    // Steps away from the nearer end of the range, 60 to 70 but 64 to 54, so that clamping cannot
    // turn the edit into no change.
    model->setValue(cutoff, v < 64 ? v + 10 : v - 10);
    // The snapshot of the loaded state is made by the first edit, from the patch as it was before
    // it.
    ASSERT_TRUE(model->loaded().has_value());
    EXPECT_EQ(model->loaded()->patch, before);
    EXPECT_TRUE(model->hasChanges.get());
    model->setValue(route, model->value(route) == 5 ? 6 : 5);
    model->setStereoWidth(30);
    EXPECT_EQ(model->loaded()->patch, before); // the first change's snapshot stays

    model->setValue(cutoff, model->loadedValue(cutoff));
    model->setValue(route, model->loadedValue(route));
    // Both patch values are back, yet the stereo width still differs, and it counts as a change
    // too.
    EXPECT_TRUE(model->hasChanges.get());
    model->setStereoWidth(model->loadedStereoWidth());
    EXPECT_FALSE(model->hasChanges.get());
    EXPECT_EQ(model->patch(), before);
}

TEST_F(EditsTest, ParameterGroupsInCatalogueOrder) {
    auto model = makeRemote("OG");
    const auto groups = model->parameterGroups();
    std::size_t total = 0;
    std::vector<std::string> seen;
    for (const auto& [group, entries] : groups) {
        // Looked up before it is added, so a group that came twice in the list would be caught
        // here.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), group), 0) << group;
        seen.push_back(group);
        total += entries.size();
        for (const auto* info : entries)
            EXPECT_EQ(info->group(), group);
    }
    EXPECT_EQ(total, model->parameters().size());
    EXPECT_EQ(groups.front().first, model->parameters().front().group());
    EXPECT_EQ(groups.back().first, "Matrix");
    // Ten modulation routes with source, amount and destination each make 30 entries.
    EXPECT_EQ(groups.back().second.size(), 30u);
}

TEST_F(EditsTest, LookupsFindCatalogueEntries) {
    auto model = makeRemote("OG");
    // A parameter's number is not its place in the patch: 21 lies in byte 26. Routes take three
    // bytes each from 104, so the destination of route 9 is 104 + 27 + 2 = 133.
    EXPECT_EQ(model->parameter(21)->byte(), 26);
    EXPECT_EQ(model->busParameter(9, 3)->byte(), 133);
    // Numbers without an entry give null, so a caller has to check before using the result. Routes
    // run from 0 to 9.
    EXPECT_EQ(model->parameter(39), nullptr);
    EXPECT_EQ(model->busParameter(10, 1), nullptr);
}

} // namespace
} // namespace remotemodeltest
