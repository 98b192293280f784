// Device detection: the debounced inquiry, what each reply tells, the
// time-out with its retry, and the texts the user sees.
#include "RemoteModelFixture.h"
#include "SimulatedMatrix.h"

#include "model/PatchLibrary.h"

namespace remotemodeltest {
namespace {

const Bytes kInquiry = {0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
// Channels are shown counted from one, so midiChannel 0 reads as "channel 1". The tests compare
// the whole text.
const std::string kTrackTimeout =
    "No reply on channel 1; edits still go out through the track (the "
    "DAW may not pass sysex replies to MIDI plug-ins)";

// With a four-character revision the reply is 15 bytes long: the family at index 8, the revision
// at 10 to 13, F7 at 14. For 0x02 and "0120" it ends in 02 00 30 31 32 30 F7. A test below damages
// replies by index and depends on this layout.
Bytes identityReply(std::uint8_t family, const std::string& revision) {
    Bytes r = {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x10, 0x06, 0x00, family, 0x00};
    for (char c : revision)
        r.push_back(static_cast<std::uint8_t>(c));
    r.push_back(0xF7);
    return r;
}

class DetectionTest : public RemoteModelTest {
protected:
    void SetUp() override {
        RemoteModelTest::SetUp();
        detectOnConstruction = true;
        recordInquiries = true;
    }
    // The length is tested first, which keeps the index reads in range. Byte 4 tells an inquiry
    // (01) from an identity reply (02).
    std::vector<Nanoseconds> inquiryTimes() const {
        std::vector<Nanoseconds> times;
        for (const auto& s : sent)
            if (s.bytes.size() == 6 && s.bytes[1] == 0x7E && s.bytes[4] == 0x01)
                times.push_back(s.time);
        return times;
    }
};

// A real change starts the 0.3 s wait again. The last one comes at 0.2, so the inquiry is due at
// 0.5; a wait still running from construction or from the change at 0.1 would send at 0.3 or 0.4,
// before the check at 0.499.
TEST_F(DetectionTest, SeveralChangesWithinTheDebounceGiveOneInquiry) {
    auto model = makeRemote("OG");
    record(*model);
    runUntil(0.1);
    model->midiChannel = 3;
    runUntil(0.2);
    model->directPort = ""; // the same value: nothing scheduled
    model->selectedDestination = 0;
    model->midiChannel = 0;
    runUntil(0.499);
    EXPECT_TRUE(inquiryTimes().empty());
    runUntil(0.5);
    EXPECT_EQ(inquiryTimes(), std::vector<Nanoseconds>{at(0.5)});
}

TEST_F(DetectionTest, TheReplyTellsDeviceModeFirmwareAndStatus) {
    struct Case {
        Bytes reply;
        std::string device;
        std::string deviceName;
        SynthMode mode;
        std::optional<std::int64_t> firmware;
        std::string status;
    };
    // Family 0x02 covers two devices, and the leading Q of the revision selects the Ostra, which
    // gets no firmware number. Otherwise the revision is read as a number after leading blanks or
    // zeros: " 213" gives 213 and "ABCD" gives none. For the Matrix-6 the fast edits begin between
    // 213 and 214.
    const Case cases[] = {
        {identityReply(0x02, "Q100"), "Ostra v1.00", "Ostra", SynthMode::quell, std::nullopt,
         "Detected Ostra v1.00"},
        {identityReply(0x02, "0120"), "Matrix-1000 v01.20", "Matrix 1000", SynthMode::og, 120,
         "Detected Matrix-1000 v01.20, fast parameter edits"},
        {identityReply(0x03, " 213"), "Matrix-6 v2.13", "Matrix 6", SynthMode::matrix6, 213,
         "Detected Matrix-6 v2.13"},
        {identityReply(0x03, " 214"), "Matrix-6 v2.14", "Matrix 6", SynthMode::matrix6, 214,
         "Detected Matrix-6 v2.14, fast parameter edits"},
        {identityReply(0x02, "  12"), "Matrix-1000 v12", "Matrix 1000", SynthMode::og, 12,
         "Detected Matrix-1000 v12"},
        {identityReply(0x02, "ABCD"), "Matrix-1000 vABCD", "Matrix 1000", SynthMode::og,
         std::nullopt, "Detected Matrix-1000 vABCD"},
    };
    for (const auto& c : cases) {
        // Fresh defaults for each case, so a deviceName stored by the case before cannot satisfy
        // the check below.
        defaults = foundation::UserDefaults::inMemory();
        auto model = makeRemote("OG");
        model->startDetect();
        EXPECT_TRUE(model->receiveSysex(c.reply));
        EXPECT_FALSE(model->detecting.get());
        EXPECT_TRUE(model->connected.get());
        EXPECT_EQ(model->detectedDevice.get(), c.device);
        EXPECT_EQ(model->deviceName.get(), c.deviceName);
        EXPECT_EQ(defaults->string("deviceName"), c.deviceName);
        EXPECT_EQ(model->mode.get(), c.mode) << c.device;
        EXPECT_EQ(model->firmwareVersion.get(), c.firmware) << c.device;
        EXPECT_EQ(model->status.get(), c.status);
        settle();
    }
}

TEST_F(DetectionTest, AHardwareUnitIsSynchronisedAndTheEngineIsNot) {
    // With detection off, the reply is handed in directly and the list holds just what the model
    // sends in answer to it, in order.
    detectOnConstruction = false;
    recordInquiries = false;
    auto remote = makeRemote("OG");
    record(*remote);
    remote->handleIdentityReply(identityReply(0x02, "0120"));
    settle();
    std::vector<Bytes> messages;
    for (const auto& s : sent)
        messages.push_back(s.bytes);
    EXPECT_EQ(messages, (std::vector<Bytes>{bytes({0xF0, 0x10, 0x06, 0x04, 0x03, 0x00, 0xF7}),
                                            MatrixProtocol::requestEditBufferMessage()}));

    sent.clear();
    auto quell = makeRemote("OG");
    record(*quell);
    quell->handleIdentityReply(identityReply(0x02, "Q100"));
    settle();
    // An engine reached as a remote unit is still sent three messages; the embedded one further
    // down gets none, only the status text.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].bytes, bytes({0xF0, 0x7D, 'Q', 'K', 0x02, 0xF7})); // favourites

    sent.clear();
    auto embedded = makeEmbedded();
    record(*embedded);
    embedded->handleIdentityReply(identityReply(0x02, "Q100"));
    settle();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(embedded->status.get(), "Detected Ostra v1.00");
}

TEST_F(DetectionTest, ARepliesFromSomethingElseAreRefusedAndDetectionGoesOn) {
    Bytes shortReply = identityReply(0x02, "0120");
    // Index 13 is the last revision character, so this reply is one byte short. The other keeps
    // its length but carries a different manufacturer byte.
    shortReply.erase(shortReply.begin() + 13);
    Bytes foreign = identityReply(0x02, "0120");
    foreign[5] = 0x41;
    for (const Bytes& reply : {shortReply, foreign}) {
        auto model = makeRemote("OG");
        model->startDetect();
        // True although the reply is refused: the message counts as handled, while the inquiry
        // stays open for the right device.
        EXPECT_TRUE(model->receiveSysex(reply));
        EXPECT_EQ(model->status.get(), "Device inquiry answered by something that is not a Matrix");
        EXPECT_TRUE(model->detecting.get());
        EXPECT_EQ(model->mode.get(), SynthMode::og);
        // Not detecting: a stray one says nothing.
        model->detecting = false;
        model->status = "";
        model->handleIdentityReply(reply);
        EXPECT_EQ(model->status.get(), "");
        settle();
    }
}

// The inquiry leaves at 0.3 and times out 3 s later, at 3.3; the next goes 8 s after the first, at
// 8.3. Later time-outs set the same text again, which is no change, so the subscriber is called
// once in 30 s.
TEST_F(DetectionTest, ASilentDeviceIsToldOnceAndAskedEveryEightSeconds) {
    auto model = makeRemote("OG");
    record(*model);
    int statusChanges = 0;
    auto counting = model->status.subscribe([&](const std::string&) { ++statusChanges; });
    runUntil(3.299);
    EXPECT_TRUE(model->connected.get());
    EXPECT_EQ(statusChanges, 0);
    runUntil(3.3);
    EXPECT_EQ(model->status.get(), kTrackTimeout);
    EXPECT_FALSE(model->connected.get());
    EXPECT_FALSE(model->detecting.get());
    runUntil(30.0);
    EXPECT_EQ(inquiryTimes(), (std::vector<Nanoseconds>{at(0.3), at(8.3), at(16.3), at(24.3)}));
    EXPECT_EQ(statusChanges, 1);
}

// At 5.0 the time-out of 3.3 has passed and a retry is due at 8.3. A valid reply is accepted even
// though no detection is running, and the retry must then not go out.
TEST_F(DetectionTest, ALateReplyCancelsTheRetry) {
    auto model = makeRemote("OG");
    record(*model);
    runUntil(5.0);
    ASSERT_FALSE(model->connected.get());
    model->receiveSysex(identityReply(0x02, "0120"));
    EXPECT_TRUE(model->connected.get());
    runUntil(20.0);
    EXPECT_EQ(inquiryTimes(), std::vector<Nanoseconds>{at(0.3)});
}

TEST_F(DetectionTest, TheTimeOutRunsFromWhenTheInquiryLeavesTheQueue) {
    auto model = makeRemote("OG");
    record(*model);
    // Drops the inquiry scheduled at construction, which would otherwise leave ahead of the dumps.
    model->cancelDetectionForTesting();
    std::vector<LibraryPatch> entries;
    for (int slot = 0; slot < 100; ++slot) {
        LibraryPatch entry;
        entry.id = "restore-" + std::to_string(slot);
        entry.data = MatrixProtocol::romPatch(slot);
        entry.slot = slot;
        entries.push_back(entry);
    }
    model->restoreToSlots(entries);
    model->startDetect();
    std::optional<Nanoseconds> timedOutAt;
    auto watch = model->status.subscribe([&](const std::string& text) {
        // Keeps the first time-out only, measured from the test's start like the recorded send
        // times.
        if (text == kTrackTimeout && !timedOutAt) timedOutAt = queue().now() - start;
    });
    settle();
    const auto asked = inquiryTimes();
    ASSERT_FALSE(asked.empty());
    ASSERT_GT(asked.front(), at(10.0)); // a hundred dumps go first
    ASSERT_TRUE(timedOutAt.has_value());
    // Counted from startDetect, the 3 s would run out while dumps were still leaving and report a
    // silent device that had not yet been asked.
    EXPECT_EQ(*timedOutAt, asked.front() + at(3.0));
}

TEST_F(DetectionTest, AwayFromTheTrackTheTimeOutNamesOnlyTheChannel) {
    {
        auto model = makeRemote("OG");
        model->midiChannel = 4;
        model->directPort = "Nowhere"; // no such port: the inquiry is lost
        runUntil(10.0);
        EXPECT_EQ(model->status.get(), "No reply on channel 5");
    }
    settle();
    defaults = foundation::UserDefaults::inMemory();
    auto embedded = makeEmbedded();
    embedded->hostSend = [](const Bytes&) { return true; }; // an engine that never answers
    // The clock has already moved on in the first half, so this advances by a span instead of
    // running to a fixed time.
    queue().advanceBy(at(10.0));
    EXPECT_EQ(embedded->status.get(), "No reply on channel 1");
}

// Against the simulated unit, now answered: cold start, detection and
// synchronisation to the unit's program.
TEST_F(DetectionTest, AColdStartFindsTheUnitAndItsProgram) {
    struct Case {
        const char* storedMode;
        SimulatedMatrix::Identity identity;
        const char* revision;
        std::int64_t program;
    };
    // The stored mode need not match the unit: the last two cases must change it. Bank 3 and
    // program 17 make 3 * 100 + 17 = 317; the Matrix-6 case expects program 0.
    const Case cases[] = {{"OG", SimulatedMatrix::Identity::matrix1000, "0120", 317},
                          {"OG", SimulatedMatrix::Identity::ostra, "Q100", 317},
                          {"Quell", SimulatedMatrix::Identity::matrix6, " 213", 0}};
    for (const auto& c : cases) {
        SimulatedMatrix device(c.identity, c.revision);
        // The unit plays bank 3, program 17.
        device.take(MatrixProtocol::setBankMessage(3));
        device.take({0xC0, 17});
        device.renderNow();
        auto model = makeRemote(c.storedMode);
        model->hostSend = device.sendFunction();
        // The callback holds the model weakly, so model.reset() below really lets go of it and a
        // reply that comes later is ignored.
        device.onReply = [weak = std::weak_ptr<RemoteModel>(model)](const Bytes& reply) {
            if (auto m = weak.lock()) m->receiveSysex(reply);
        };
        settle();
        EXPECT_TRUE(model->connected.get()) << c.revision;
        EXPECT_EQ(model->program.get(), c.program) << c.revision;
        EXPECT_EQ(model->patch(), device.editBuffer()) << c.revision;
        // The model goes first, and the queue then runs out while the device still exists.
        model.reset();
        settle();
    }
}

TEST_F(DetectionTest, ASilentUnitThatComesOnlineIsFoundByTheRetry) {
    SimulatedMatrix device(SimulatedMatrix::Identity::matrix1000, "0120");
    auto model = makeRemote("OG");
    bool online = false;
    // While offline the message is reported as taken, so it is lost in silence and not held back
    // as refused. The inquiry of 0.3 goes this way; the retry of 8.3 reaches the unit.
    model->hostSend = [&](const Bytes& message) { return online ? device.take(message) : true; };
    device.onReply = [&](const Bytes& reply) { model->receiveSysex(reply); };
    runUntil(4.0);
    ASSERT_FALSE(model->connected.get());
    online = true;
    runUntil(9.0);
    EXPECT_TRUE(model->connected.get());
    // A search from position 0 matches only at the start of the text. By 9.0 the status has moved
    // past "Detected" to the received data.
    EXPECT_EQ(model->status.get().rfind("Received", 0), 0u) << model->status.get();
}

} // namespace
} // namespace remotemodeltest
