/*
 * Runs the MIDI client interface against virtual ports that live inside the process, so no device
 * or sound service is needed. Tests add, remove and play ports through the vp functions and watch
 * the effect through midi::Client and its ports. The two sides name a port differently: vp calls
 * take the value returned when the port was added, while client calls take an endpoint id looked
 * up by name in the current list. The back end has to be chosen before anything else uses MIDI,
 * and the ports are reset around each test because they are shared state.
 */
#include "midi/VirtualMidi.h"
#include "midi/MidiClient.h"
#include "midi/UmpBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace vp = midi::virtualports;

class VirtualMidi : public testing::Test {
protected:
    void SetUp() override {
        // Runs again for each test, so choosing the same back end a second time in one process
        // must succeed.
        ASSERT_TRUE(midi::chooseBackend(midi::BackendKind::virtualPorts));
        vp::reset();
    }
    void TearDown() override { vp::reset(); }

    static std::vector<std::string> names(const std::vector<midi::Endpoint>& list) {
        std::vector<std::string> out;
        for (const auto& e : list)
            out.push_back(e.name);
        return out;
    }
    // Returns the first endpoint with this name, or 0 when there is none; the tests rely on 0 not
    // being the id of a live endpoint.
    static midi::EndpointRef idOf(const std::vector<midi::Endpoint>& list,
                                  const std::string& name) {
        for (const auto& e : list)
            if (e.name == name) return e.id;
        return 0;
    }
};

TEST_F(VirtualMidi, TheBackEndCannotChangeOnceChosenAndUsed) {
    (void)midi::destinations();
    // Listing the destinations above has put the virtual back end to use, so a different one is
    // refused and the choice stays.
    EXPECT_FALSE(midi::chooseBackend(midi::BackendKind::alsa));
    EXPECT_EQ(midi::chosenBackend(), midi::BackendKind::virtualPorts);
}

TEST_F(VirtualMidi, EndpointsKeepTheirIdWhileTheyLiveAndAReturningPortGetsANewOne) {
    const auto a = vp::addDestination("A", {});
    // A destination and a source may share a name, as they are kept in separate lists.
    vp::addDestination("B", {});
    vp::addSource("B");
    EXPECT_EQ(names(midi::destinations()), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(names(midi::sources()), (std::vector<std::string>{"B"}));
    const midi::EndpointRef firstA = idOf(midi::destinations(), "A");
    EXPECT_NE(firstA, 0u);
    EXPECT_EQ(idOf(midi::destinations(), "A"), firstA);

    vp::remove(a);
    EXPECT_EQ(idOf(midi::destinations(), "A"), 0u);
    vp::addDestination("A", {});
    const midi::EndpointRef secondA = idOf(midi::destinations(), "A");
    EXPECT_NE(secondA, 0u);
    // A fresh id keeps a stored id of the removed port from silently reaching the one that took
    // its name.
    EXPECT_NE(secondA, firstA);
}

TEST_F(VirtualMidi, AClientHearsOfEveryChangeAndFailsWhileTheServiceIsDown) {
    vp::setClientCreationFails(true);
    std::string error;
    // Failure is reported by a null client and a filled error text; the calls further down leave
    // the text out.
    EXPECT_EQ(midi::Client::create("Tessel", {}, &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(midi::destinations().empty());

    vp::setClientCreationFails(false);
    std::atomic<int> notifications{0};
    auto client = midi::Client::create("Tessel", [&] { ++notifications; });
    ASSERT_NE(client, nullptr);
    const auto port = vp::addSource("Synth");
    // Read straight after the change, so the notification must have arrived by the time addSource
    // returns.
    EXPECT_EQ(notifications.load(), 1);
    vp::remove(port);
    EXPECT_EQ(notifications.load(), 2);
    client.reset();
    vp::addSource("Later");
    EXPECT_EQ(notifications.load(), 2); // a destroyed client is never called
}

TEST_F(VirtualMidi, AnOutputPortSendsEachMessageOfAListToItsDestination) {
    std::mutex m;
    std::vector<Bytes> received;
    vp::addDestination("Synth", [&](std::span<const std::uint8_t> b) {
        std::lock_guard lock(m);
        received.emplace_back(b.begin(), b.end());
    });
    auto client = midi::Client::create("Tessel", {});
    auto out = client->createOutputPort("Out");
    const midi::EndpointRef synth = idOf(midi::destinations(), "Synth");

    // The control change becomes one packet and the seven-byte sysex two, so the list holds three
    // packets but only two messages. The destination must receive two, which means the port joins
    // the sysex again before delivery.
    midi::EventList list = midi::eventListFromBytes(Bytes{0xB0, 99, 21});
    for (const auto& p : midi::eventListFromBytes(Bytes{0xF0, 1, 2, 3, 4, 5, 6, 7, 0xF7}).packets)
        list.packets.push_back(p);
    EXPECT_TRUE(out->send(synth, list));
    EXPECT_FALSE(out->send(synth + 1000, list)); // no such destination
    // The list arrives once, so the send to the unknown id delivered nothing.
    EXPECT_EQ(received, (std::vector<Bytes>{{0xB0, 99, 21}, {0xF0, 1, 2, 3, 4, 5, 6, 7, 0xF7}}));
}

TEST_F(VirtualMidi, AnInputPortHearsOnlyTheSourcesItIsConnectedTo) {
    const auto synth = vp::addSource("Synth");
    const auto other = vp::addSource("Other");
    auto client = midi::Client::create("Tessel", {});
    std::vector<midi::EventList> lists;
    auto in = client->createInputPort("In", [&](const midi::EventList& l) { lists.push_back(l); });
    const midi::EndpointRef synthId = idOf(midi::sources(), "Synth");
    ASSERT_TRUE(in->connectSource(synthId));
    EXPECT_EQ(vp::listenerCount(synth), 1u);

    vp::emit(synth, Bytes{0xF0, 0x10, 0x06, 0x04, 0x04, 0xF7});
    // This source is not connected, so its note must not add a second list.
    vp::emit(other, Bytes{0x90, 60, 1});
    ASSERT_EQ(lists.size(), 1u);
    // The bytes reach the input port as the same packets that eventListFromBytes() makes from
    // them.
    EXPECT_EQ(lists[0], midi::eventListFromBytes(Bytes{0xF0, 0x10, 0x06, 0x04, 0x04, 0xF7}));

    in->disconnectSource(synthId);
    EXPECT_EQ(vp::listenerCount(synth), 0u);
    vp::emit(synth, Bytes{0x90, 60, 1});
    EXPECT_EQ(lists.size(), 1u);
    EXPECT_TRUE(in->connectedSources().empty());
}

TEST_F(VirtualMidi, DestroyingAPortClosesItsConnections) {
    const auto synth = vp::addSource("Synth");
    auto client = midi::Client::create("Tessel", {});
    auto in = client->createInputPort("In", [](const midi::EventList&) {});
    ASSERT_TRUE(in->connectSource(idOf(midi::sources(), "Synth")));
    // Only the port goes while its client lives on, so the listener must be removed by the port's
    // own destruction.
    in.reset();
    EXPECT_EQ(vp::listenerCount(synth), 0u);
}

} // namespace
