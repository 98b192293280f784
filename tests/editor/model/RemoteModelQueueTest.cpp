/*
 * Checks what a remote model sends out and when, against a clock that the tests advance
 * themselves. A test makes a model for one mode, lets record() or its own hostSend callback fill
 * the fixture's sent list, triggers edits or messages, then runs time on and compares bytes and
 * times. Plain messages leave in queue order, while waiting edits are merged per parameter and
 * leave after them, spaced by gaps that depend on mode and firmware. A callback that returns false
 * refuses the message, which stays queued for another attempt. Since sent is shared, tests that
 * loop over cases clear it before each one.
 */
#include "RemoteModelFixture.h"

#include "MatrixProtocol.h"
#include "model/RemoteModelEventList.h"

#include <algorithm>

namespace remotemodeltest {
namespace {

using QueueTest = RemoteModelTest;
using Sent = RemoteModelTest::Sent;

// Strips the bytes so that a whole schedule can be compared in one expectation, which also catches
// an extra or absent message.
std::vector<Nanoseconds> timesOf(const std::vector<Sent>& sent) {
    std::vector<Nanoseconds> times;
    for (const auto& s : sent)
        times.push_back(s.time);
    return times;
}

// Program 305 splits into bank 3 and number 5. Bank, program and the closing SysEx leave 0.1 s
// apart, and the request has to wait 0.3 s after that SysEx, hence 0.5.
TEST_F(QueueTest, ProgramChangeAndRequestArePacedByTheirGaps) {
    auto model = makeRemote("OG");
    record(*model);
    model->sendProgramChange(305);
    model->queueMessage(MatrixProtocol::requestEditBufferMessage(), 0.1);
    // Stops just short of 0.5 s to show that the fourth message is really held back, not merely
    // stamped late.
    runUntil(0.4999);
    EXPECT_EQ(sent.size(), 3u);
    settle();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(timesOf(sent), (std::vector<Nanoseconds>{0, at(0.1), at(0.2), at(0.5)}));
    EXPECT_EQ(sent[0].bytes, MatrixProtocol::setBankMessage(3));
    EXPECT_EQ(sent[1].bytes, bytes({0xC0, 5}));
    EXPECT_EQ(sent[2].bytes, bytes({0xF0, 0x10, 0x06, 0x0C, 0xF7}));
    EXPECT_EQ(sent[3].bytes, MatrixProtocol::requestEditBufferMessage());
}

TEST_F(QueueTest, ProgramChangeSequencePerMode) {
    struct Case {
        const char* mode;
        std::vector<Bytes> messages;
        std::vector<Nanoseconds> times;
    };
    // Channel 3 shows up in the low half of the status bytes 0xC3 and 0xB3. Matrix 6 takes the
    // number alone, while Quell gets the bank as controller 0 first: 1199 is bank 11, program 99.
    const Case cases[] = {
        {"Matrix 6", {bytes({0xC3, 42})}, {0}},
        {"Quell", {bytes({0xB3, 0x00, 11}), bytes({0xC3, 99})}, {0, 0}},
    };
    for (const auto& c : cases) {
        sent.clear();
        (void)defaults->setInteger("channel", 3);
        auto model = makeRemote(c.mode);
        record(*model);
        model->sendProgramChange(c.mode[0] == 'M' ? 42 : 1199);
        settle();
        std::vector<Bytes> messages;
        for (const auto& s : sent)
            messages.push_back(s.bytes);
        // The owner's path passes each controller and program change by itself.
        EXPECT_EQ(messages, c.messages) << c.mode;
    }
}

// A drag sends at most one edit per gap, always the newest value.
TEST_F(QueueTest, DragOnFastFirmwareIsPacedPerParameter) {
    struct Case {
        std::int64_t parameter;
        std::int64_t firmware;
        double gap;
    };
    // The short gaps need firmware 120: parameter 20 at 119 still gets 0.15 s. At 120 the gap also
    // depends on the parameter, 0.015 s for 21 and 0.03 s for 20.
    const Case cases[] = {{21, 120, 0.015}, {20, 120, 0.03}, {21, 110, 0.15}, {20, 119, 0.15}};
    for (const auto& c : cases) {
        sent.clear();
        auto model = makeRemote("OG");
        model->firmwareVersion = c.firmware;
        record(*model);
        const auto& info = *model->parameter(c.parameter);
        // The clock runs on from one case to the next, so times within a case are measured from
        // here. Recorded times are relative to start, which is why start is subtracted.
        const Nanoseconds begin = queue().now() - start;
        for (int ms = 0; ms <= 400; ++ms) {
            // Time moves before the new value is set, so a message due at this millisecond leaves
            // with the value of the previous one. The expectation below relies on this order.
            queue().advanceTo(start + begin + at(ms / 1000.0));
            model->setValue(info, ms % 60);
        }
        settle();
        // The owner's path passes an NRPN as its three controllers.
        const auto messages = nrpnsJoined();
        // Even the slowest gap gives enough messages: at 0.15 s they leave at 0, 150, 300 and 450
        // ms, the last one after the drag has ended.
        ASSERT_GE(messages.size(), 3u);
        for (std::size_t i = 1; i < messages.size(); ++i)
            EXPECT_EQ(messages[i].time - messages[i - 1].time, at(c.gap))
                << c.parameter << " " << c.firmware << " #" << i;
        // Each message carries the value set last before it left.
        for (const auto& m : messages) {
            const auto ms = (m.time - begin) / 1'000'000;
            // With a 15 ms gap the second message leaves at 15 ms and carries 14. After the drag
            // the value stays that of step 400, so a message at 405 ms carries 400 % 60 = 40.
            const std::int64_t expected = std::min<std::int64_t>(ms - 1, 400) % 60;
            // The first message leaves inside the first setValue call, with no earlier step to
            // take a value from; the formula would give -1 for it.
            if (ms > 0) {
                EXPECT_EQ(m.bytes, model->nrpnMessage(c.parameter, expected)) << ms;
            }
        }
        EXPECT_EQ(messages.back().bytes, model->nrpnMessage(c.parameter, 400 % 60));
    }
}

// Firmware 214 is the first of the two tested versions with the short gap; 213 still needs 0.15 s.
// The same gap applies after a parameter edit whether a parameter or a bus edit follows.
TEST_F(QueueTest, Matrix6FirmwareDecidesTheEditGap) {
    for (const auto& [firmware, gap] : {std::pair{213, 0.15}, std::pair{214, 0.03}}) {
        sent.clear();
        auto model = makeRemote("Matrix 6");
        model->firmwareVersion = firmware;
        record(*model);
        const auto& info = *model->parameter(10);
        const Nanoseconds begin = queue().now() - start;
        model->setValue(info, 1);
        // Value 1 left at once, so 2 has to wait. The later 3 overwrites it but keeps its place
        // ahead of the bus edit, which is why three messages leave for four calls.
        model->setValue(info, 2);
        model->setValue(*model->busParameter(4, 2), 37);
        model->setValue(info, 3);
        settle();
        ASSERT_EQ(sent.size(), 3u);
        // The SysEx form: a Matrix-6 takes no NRPN.
        EXPECT_EQ(sent[0].bytes, MatrixProtocol::parameterEditMessageValue(10, 1));
        EXPECT_EQ(sent[1].bytes, MatrixProtocol::parameterEditMessageValue(10, 3));
        EXPECT_EQ(sent[1].time - begin, at(gap));
        EXPECT_EQ(sent[2].time - sent[1].time, at(gap));
        // A bus edit carries source, amount and destination together. Only the amount was changed
        // to 37, so the other two must come from the model's current values.
        EXPECT_EQ(sent[2].bytes, MatrixProtocol::busEditMessageSourceAmountDestination(
                                     4, model->value(*model->busParameter(4, 1)), 37,
                                     model->value(*model->busParameter(4, 3))));
    }
}

// The gap is set by the message that has just left, not by the one waiting. Parameter 20 would
// allow 0.03 s on this firmware, but the bus edit before it demands 0.15 s.
TEST_F(QueueTest, BusEditIsFollowedBySlowGapOnFastFirmware) {
    auto model = makeRemote("OG");
    model->firmwareVersion = 120;
    record(*model);
    model->setValue(*model->busParameter(0, 2), 10);
    model->setValue(*model->parameter(20), 5);
    settle();
    const auto messages = nrpnsJoined();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].time - messages[0].time, at(0.15));
}

TEST_F(QueueTest, EditKeysLeaveInFirstQueuedOrderWithTheirLatestBytes) {
    auto model = makeRemote("OG");
    recordInquiries = true; // the test queues one itself
    record(*model);
    // This message leaves at once, and its 0.1 s gap keeps everything queued below waiting, so
    // that merging and ordering can be observed.
    model->queueMessage(bytes({0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}), 0.1);
    model->setValue(*model->parameter(5), 10);
    model->setValue(*model->parameter(7), 1);
    model->setValue(*model->parameter(5), 20);
    // A plain message queued after the edits still goes first.
    model->queueMessage(MatrixProtocol::requestEditBufferMessage(), 0.1);
    settle();
    const auto messages = nrpnsJoined();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[1].bytes, MatrixProtocol::requestEditBufferMessage());
    EXPECT_EQ(messages[2].bytes, model->nrpnMessage(5, 20));
    EXPECT_EQ(messages[3].bytes, model->nrpnMessage(7, 1));
    // The gaps add up: 0.1 s after the inquiry, 0.1 s after the request, then 0.15 s between the
    // two edits.
    EXPECT_EQ(timesOf(messages), (std::vector<Nanoseconds>{0, at(0.1), at(0.2), at(0.35)}));
}

TEST_F(QueueTest, QuellSendsEveryEditAtOnceInOrder) {
    auto model = makeRemote("Quell");
    model->firmwareVersion = 100;
    record(*model);
    const auto& info = *model->parameter(21);
    // The values alternate between high and low, 100, 1, 98, 3 and so on, so neighbouring edits
    // differ and a merged or swapped one would show up in the bytes.
    for (int i = 0; i < 50; ++i)
        model->setValue(info, i % 2 == 0 ? 100 - i : i);
    // Nothing waits: everything left inside the calls.
    EXPECT_EQ(model->waitingCount(), 0u);
    ASSERT_EQ(sent.size(), 150u); // three controllers per edit
    for (int i = 0; i < 50; ++i) {
        // The nine bytes of an NRPN are three controllers of three bytes, so edit i occupies
        // entries 3 * i to 3 * i + 2. Edit 2, for example, is entries 6 to 8.
        const Bytes nrpn = model->nrpnMessage(21, i % 2 == 0 ? 100 - i : i);
        for (int chunk = 0; chunk < 3; ++chunk) {
            const auto& s = sent[static_cast<std::size_t>(3 * i + chunk)];
            EXPECT_EQ(s.time, 0);
            EXPECT_EQ(s.bytes, Bytes(nrpn.begin() + 3 * chunk, nrpn.begin() + 3 * chunk + 3));
        }
    }
}

TEST_F(QueueTest, NrpnBytes) {
    (void)defaults->setInteger("channel", 2);
    auto model = makeRemote("OG");
    // Channel 2 gives status 0xB2. Controller 0x62 carries the parameter number, 0x15 for 21, and
    // controller 0x06 the value, 0x64 for 100.
    EXPECT_EQ(model->nrpnMessage(21, 100),
              bytes({0xB2, 0x63, 0x00, 0xB2, 0x62, 0x15, 0xB2, 0x06, 0x64}));
    // Values that do not fit are held at the ends of the 7-bit range, 70 at 0x7F and -70 at 0.
    // Parameter 1 is sent with 64 added, so -63 becomes 1 and 0 becomes 0x40.
    EXPECT_EQ(model->nrpnMessage(24, 70).back(), 0x7F);
    EXPECT_EQ(model->nrpnMessage(24, -70).back(), 0x00);
    EXPECT_EQ(model->nrpnMessage(1, -63).back(), 0x01);
    EXPECT_EQ(model->nrpnMessage(1, 0).back(), 0x40);
}

// An NRPN queued for the track that is still waiting when a direct port is
// chosen leaves whole: its three controllers in one event list.
// The rest of an NRPN whose first controller went is completed even when a
// program change drops the edits still waiting.
TEST_F(QueueTest, BegunEditIsCompletedAfterARefusal) {
    auto model = makeRemote("OG");
    bool refuse = true;
    model->hostSend = [&](const Bytes& message) {
        // Controller 0x62 is the second of the three, so the refusal leaves the NRPN half sent:
        // 0x63 has gone, 0x62 and 0x06 have not.
        if (refuse && message.size() == 3 && message[1] == 0x62) return false;
        sent.push_back({queue().now() - start, message});
        return true;
    };
    model->setValue(*model->parameter(5), 10);
    ASSERT_EQ(sent.size(), 1u);
    // Selecting a program drops waiting edits, yet the remaining two controllers must survive it,
    // or the receiver would be left with an incomplete NRPN.
    model->select(7);
    refuse = false;
    settle();
    ASSERT_GE(sent.size(), 4u);
    Bytes nrpn;
    for (std::size_t i = 0; i < 3; ++i)
        nrpn.insert(nrpn.end(), sent[i].bytes.begin(), sent[i].bytes.end());
    EXPECT_EQ(nrpn, model->nrpnMessage(5, 10));
    EXPECT_EQ(sent[1].time, at(0.02));
    EXPECT_EQ(sent[3].bytes, MatrixProtocol::setBankMessage(0));
    // The retry comes after 0.02 s and completes the edit. The program change then keeps the
    // normal 0.15 s edit gap, counted from that completion and not from the first controller.
    EXPECT_EQ(sent[3].time, at(0.02) + at(0.15));
}

TEST_F(QueueTest, WaitingNrpnLeavesWholeThroughANewDirectPort) {
    auto model = makeRemote("OG");
    recordInquiries = true; // the test queues one itself
    record(*model);
    std::vector<std::vector<std::uint32_t>> lists;
    model->eventListOutput = [&](const std::vector<std::uint32_t>& words) {
        lists.push_back(words);
        return true;
    };
    // Leaves through hostSend at once and holds the edit back for 0.1 s, so the port changes while
    // the NRPN is still waiting.
    model->queueMessage(bytes({0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}), 0.1);
    model->setValue(*model->parameter(21), 100);
    model->directPort = "Port";
    model->selectedDestination = 9;
    model->cancelDetectionForTesting();
    settle();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(lists.size(), 1u);
    // Each word holds one controller: 0x2 marks a MIDI 1.0 channel message, followed by status,
    // controller and value. 0x15 is parameter 21 and 0x64 the value 100.
    EXPECT_EQ(lists[0], (std::vector<std::uint32_t>{0x20B06300, 0x20B06215, 0x20B00664}));
}

TEST_F(QueueTest, WithoutSendFunctionMessagesAreDropped) {
    auto model = makeRemote("OG");
    model->setValue(*model->parameter(5), 10);
    model->queueMessage(MatrixProtocol::requestEditBufferMessage(), 0.1);
    settle();
    EXPECT_EQ(model->waitingCount(), 0u);
    // Messages dropped earlier are not replayed once a send function exists. No gap is left over
    // from them either, as the next message leaves inside the call.
    record(*model);
    model->queueMessage(MatrixProtocol::requestEditBufferMessage(), 0.1);
    EXPECT_EQ(sent.size(), 1u);
}

// A receiver that cannot take a message now (a full ring) loses nothing: the
// message waits at the head and is offered again 0.02 s later.
TEST_F(QueueTest, RefusedMessageIsOfferedAgainAndNothingIsLost) {
    auto model = makeRemote("Quell");
    int refusals = 2;
    std::vector<Sent> offered;
    model->hostSend = [&](const Bytes& message) {
        offered.push_back({queue().now() - start, message});
        if (refusals > 0 && message.size() == 3 && message[1] == 0x62) {
            --refusals;
            return false;
        }
        sent.push_back({queue().now() - start, message});
        return true;
    };
    model->setValue(*model->parameter(21), 50);
    model->queueMessage(MatrixProtocol::requestEditBufferMessage(), 0.1);
    EXPECT_EQ(sent.size(), 1u); // the first controller went, the second was refused
    // The second attempt at 0.02 s uses up the last refusal, so nothing new arrives until the
    // third attempt at 0.04 s. The request stays behind the refused controller all the while.
    runUntil(0.02);
    EXPECT_EQ(sent.size(), 1u);
    runUntil(0.04);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[1].time, at(0.04));
    Bytes joined;
    for (std::size_t i = 0; i < 3; ++i)
        joined.insert(joined.end(), sent[i].bytes.begin(), sent[i].bytes.end());
    EXPECT_EQ(joined, model->nrpnMessage(21, 50));
    EXPECT_EQ(sent[3].bytes, MatrixProtocol::requestEditBufferMessage());
    // Only the refused controller is repeated: one offer of 0x63, three of 0x62, one of 0x06 and
    // one of the request.
    EXPECT_EQ(offered.size(), 6u);
}

// The same through the direct port: a list the port refused (its queue is
// full) takes its whole message back to the head of the line.
TEST_F(QueueTest, ListRefusedByTheDirectPortIsOfferedAgainWithItsWholeMessage) {
    auto model = makeRemote("Quell");
    model->directPort = "Port";
    model->selectedDestination = 9;
    model->cancelDetectionForTesting();
    settle();
    Bytes dump = {0xF0, 0x10, 0x01, 0x05};
    // Makes the message 275 bytes long with its end byte, enough to be split into two event lists;
    // a single list could not be refused halfway.
    dump.resize(274, 0x11);
    dump.push_back(0xF7);
    const auto first = eventListsForMessage(dump);
    ASSERT_EQ(first.size(), 2u);
    int refusals = 2;
    std::vector<std::vector<std::uint32_t>> lists;
    std::vector<Nanoseconds> times;
    model->eventListOutput = [&](const std::vector<std::uint32_t>& words) {
        // Only the second list is refused, twice, so the first one has already been taken each
        // time the message goes back.
        if (words == first[1] && refusals > 0) {
            --refusals;
            return false;
        }
        lists.push_back(words);
        times.push_back(queue().now());
        return true;
    };
    const Nanoseconds queued = queue().now();
    model->queueMessage(dump, 0);
    model->queueMessage(MatrixProtocol::requestEditBufferMessage(), 0);
    settle();
    // The first list went at once; each refusal brought the dump back whole
    // 0.02 s later, its first list sent again.
    const auto request = eventListsForMessage(MatrixProtocol::requestEditBufferMessage());
    std::vector<std::vector<std::uint32_t>> expected = {first[0], first[0], first[0], first[1]};
    expected.insert(expected.end(), request.begin(), request.end());
    EXPECT_EQ(lists, expected);
    // Both messages were queued with a gap of 0, so the request follows the completed dump at the
    // same instant. The 0.04 s are the two retry waits alone.
    EXPECT_EQ(times.back() - queued, at(0.04));
}

TEST_F(QueueTest, RefusedPendingEditKeepsItsPlaceAndTakesNewerValues) {
    auto model = makeRemote("OG");
    bool refuse = true;
    model->hostSend = [&](const Bytes& message) {
        // Refusing 0x63, the first controller, means that no part of the edit has left, so its
        // value may still be replaced.
        if (refuse && message.size() == 3 && message[1] == 0x63) return false;
        sent.push_back({queue().now() - start, message});
        return true;
    };
    model->setValue(*model->parameter(5), 10);
    model->setValue(*model->parameter(7), 1);
    EXPECT_TRUE(sent.empty());
    // Overwrites the waiting 10 without moving parameter 5 behind parameter 7.
    model->setValue(*model->parameter(5), 12);
    refuse = false;
    settle();
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0].time, at(0.02));
    // Both parameters are sent with 64 added, so 12 arrives as 76 and 1 as 65. The second edit
    // leaves at 0.17 s, the 0.02 s retry plus the 0.15 s gap.
    EXPECT_EQ(sent[2].bytes.back(), 12 + 64);
    EXPECT_EQ(sent[3].time, at(0.17));
    EXPECT_EQ(sent[5].bytes.back(), 1 + 64);
}

} // namespace
} // namespace remotemodeltest
