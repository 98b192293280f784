// The JACK back end against a real JACK server (its dummy driver) and a
// second JACK client that plays a synthesizer: it sends back whatever it gets.
#include "ChildProcess.h"
#include "JackTestServer.h"
#include "JackTurn.h"
#include "MidiEchoPorts.h"
#include "WaitUntil.h"

#include "midi/MidiClient.h"
#include "midi/UmpBytes.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
using vorn::testing::waitUntil;

// Copies each event from its input to its output within the same cycle. JACK calls process() on a
// thread of its own with the object's address, so the object must stay where it is while the
// client is open.
struct EchoSynth {
    jack_client_t* client = nullptr;
    jack_port_t* in = nullptr;
    jack_port_t* out = nullptr;

    static int process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<EchoSynth*>(arg);
        void* inBuffer = jack_port_get_buffer(self->in, frames);
        void* outBuffer = jack_port_get_buffer(self->out, frames);
        // An output buffer must be cleared in each cycle before events are written, or it may
        // still hold those of an earlier one.
        jack_midi_clear_buffer(outBuffer);
        const jack_nframes_t count = jack_midi_get_event_count(inBuffer);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            // The event's bytes lie in the input buffer and are copied by the write. Keeping the
            // event's time keeps the order, since JACK wants times that do not go back.
            if (jack_midi_event_get(&event, inBuffer, i) == 0)
                jack_midi_event_write(outBuffer, event.time, event.buffer, event.size);
        }
        return 0;
    }

    bool start(const std::string& name) {
        // JackNoStartServer makes this fail when no server runs, instead of starting one the test
        // does not control.
        client = jack_client_open(name.c_str(), JackNoStartServer, nullptr);
        if (!client) return false;
        in = jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        out = jack_port_register(client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client, &EchoSynth::process, this);
        // Activation comes last because cycles may begin at once and process() uses the ports
        // unchecked. If a port is missing, the client is not activated.
        return in && out && jack_activate(client) == 0;
    }
    ~EchoSynth() {
        if (client) jack_client_close(client);
    }
};

// A plain JACK client with one MIDI input: keeps every event it receives.
struct Sink {
    jack_client_t* client = nullptr;
    jack_port_t* in = nullptr;
    // Guards `received`, which the process thread fills while the test thread reads it.
    std::mutex mutex;
    std::vector<Bytes> received;

    static int process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<Sink*>(arg);
        void* buffer = jack_port_get_buffer(self->in, frames);
        const jack_nframes_t count = jack_midi_get_event_count(buffer);
        // Held for the whole cycle, so a reader sees the events of a cycle all together or not at
        // all.
        std::lock_guard lock(self->mutex);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) == 0)
                self->received.emplace_back(event.buffer, event.buffer + event.size);
        }
        return 0;
    }

    bool start(const std::string& name) {
        client = jack_client_open(name.c_str(), JackNoStartServer, nullptr);
        if (!client) return false;
        in = jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client, &Sink::process, this);
        return in && jack_activate(client) == 0;
    }
    // Returns a copy, so that a test can compare it while more events arrive.
    std::vector<Bytes> messages() {
        std::lock_guard lock(mutex);
        return received;
    }
    ~Sink() {
        if (client) jack_client_close(client);
    }
};

// A plain JACK client with one MIDI output: once armed, writes its messages
// as fast as the cycles' buffers take them.
struct Burst {
    jack_client_t* client = nullptr;
    jack_port_t* out = nullptr;
    // Fill this before armed is set: the process thread reads it without a lock from then on.
    std::vector<Bytes> messages;
    std::atomic<bool> armed{false};
    std::size_t next = 0; // process thread only

    static int process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<Burst*>(arg);
        void* buffer = jack_port_get_buffer(self->out, frames);
        jack_midi_clear_buffer(buffer);
        if (!self->armed.load()) return 0;
        while (self->next < self->messages.size()) {
            const Bytes& m = self->messages[self->next];
            // A full buffer makes the write fail. `next` then stays, and the same message goes
            // first in the following cycle. All events have time 0, so they keep the order in
            // which they are written.
            if (jack_midi_event_write(buffer, 0, m.data(), m.size()) != 0) break;
            ++self->next;
        }
        return 0;
    }

    bool start(const std::string& name) {
        client = jack_client_open(name.c_str(), JackNoStartServer, nullptr);
        if (!client) return false;
        out = jack_port_register(client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client, &Burst::process, this);
        return out && jack_activate(client) == 0;
    }
    ~Burst() {
        if (client) jack_client_close(client);
    }
};

// A 275-byte SysEx like a patch dump, told apart by `number`.
Bytes dump(unsigned number) {
    // The number is split into two 7-bit data bytes: 300 becomes 2 and 44, as 2 * 128 + 44 = 300.
    // It must stay below 16384 for both to be valid data bytes.
    Bytes bytes = {0xF0, 0x7D, static_cast<std::uint8_t>(number >> 7),
                   static_cast<std::uint8_t>(number & 0x7F)};
    // The filler depends on number and position, so a lost, moved or foreign byte shows. In dump 7
    // the byte at index 4 is (217 + 4) & 0x7F = 93.
    while (bytes.size() < 274)
        bytes.push_back(static_cast<std::uint8_t>((number * 31 + bytes.size()) & 0x7F));
    bytes.push_back(0xF7);
    return bytes;
}

// The numbers of the dumps in `messages`, -1 for anything that is not one whole.
std::vector<int> dumpNumbers(const std::vector<Bytes>& messages) {
    std::vector<int> numbers;
    for (const Bytes& m : messages) {
        // The size is checked first, so that the bytes at 2 and 3 exist.
        const int number = m.size() == 275 ? (m[2] << 7) | m[3] : -1;
        // Rebuilds the dump from the number it claims and compares all 275 bytes; a right header
        // over a damaged body still gives -1.
        numbers.push_back(number >= 0 && m == dump(static_cast<unsigned>(number)) ? number : -1);
    }
    return numbers;
}

// Answers 0 when no endpoint has the name, which the waits below take as "not there yet".
midi::EndpointRef idOf(const std::vector<midi::Endpoint>& list, const std::string& name) {
    for (const auto& e : list)
        if (e.name == name) return e.id;
    return 0;
}

TEST(JackMidi, MessagesReachAJackClientAndItsAnswersComeBack) {
    const std::string jackd = findOnPath("jackd");
    if (jackd.empty())
        GTEST_SKIP() << "jackd is not installed, so there is no JACK server to test against";
    // Servers of other test processes come and go meanwhile: take turns with them.
    const JackTurn turn(std::chrono::minutes(5));
    ASSERT_TRUE(turn.held()) << "another test held JACK for 5 minutes";
    // Declared after the turn and before the server, so on every way out the server object goes
    // first, then its folder, and the turn is given up last.
    TemporaryFolder folder;
    JackTestServer jack(jackd, "vorn-midi", folder.path());
    ASSERT_TRUE(jack.takesClients(30s))
        << "the JACK server did not start: " << jack.standardError();

    EchoSynth synth;
    ASSERT_TRUE(synth.start("echo-synth"));

    // The back end has to be chosen before the client is created on it.
    ASSERT_TRUE(midi::chooseBackend(midi::BackendKind::jack));
    std::string error;
    auto client = midi::Client::create("Tessel", {}, &error);
    ASSERT_NE(client, nullptr) << error;
    // Both directions of the synthesizer show one name.
    midi::EndpointRef destination = 0, source = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            // The ports are "midi_in" and "midi_out", yet both are looked up as "midi": the
            // direction is not part of the name shown.
            destination = idOf(midi::destinations(), "echo-synth:midi");
            source = idOf(midi::sources(), "echo-synth:midi");
            return destination != 0 && source != 0;
        },
        30s));

    auto ports = std::make_unique<vorn::testing::MidiEchoPorts>(*client);
    ASSERT_TRUE(ports->connectSource(source));
    const Bytes inquiry = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    const Bytes note = {0x90, 60, 100};
    // The server makes connections asynchronously.
    ASSERT_TRUE(ports->pingUntilEchoed(destination, 30s));
    // The SysEx and the note go out in a single send, to show that one list can carry several
    // messages. The note is short enough for one packet, so packets[0] is all of it.
    midi::EventList both = midi::eventListFromBytes(inquiry);
    both.packets.push_back(midi::eventListFromBytes(note).packets[0]);
    ASSERT_TRUE(ports->send(destination, both));
    // Two answers suffice because the echoes of the pings are not expected among them.
    ASSERT_TRUE(waitUntil([&] { return ports->answers().size() >= 2; }, 10s));
    EXPECT_EQ(ports->answers(), (std::vector<Bytes>{inquiry, note}));
    // Our own ports are not endpoints.
    for (const auto& e : midi::destinations())
        EXPECT_EQ(e.name.rfind("Tessel", 0), std::string::npos) << e.name;

    // The ports were made from the client, so they go before it, and both go while the server
    // still runs.
    ports.reset();
    client.reset();
    jack.stop(5s);
}

// What an output port takes leaves whole and in order, however much is sent
// at once; what it cannot take it says so of, and takes later.
class JackMidiOutput : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string jackd = findOnPath("jackd");
        if (jackd.empty())
            GTEST_SKIP() << "jackd is not installed, so there is no JACK server to test against";
        turn_ = std::make_unique<JackTurn>(std::chrono::minutes(5));
        ASSERT_TRUE(turn_->held()) << "another test held JACK for 5 minutes";
        server_ = std::make_unique<JackTestServer>(jackd, "vorn-midi-out", folder_.path());
        ASSERT_TRUE(server_->takesClients(30s))
            << "the JACK server did not start: " << server_->standardError();
        ASSERT_TRUE(sink_.start("vorn-sink"));
        ASSERT_TRUE(midi::chooseBackend(midi::BackendKind::jack));
        std::string error;
        client_ = midi::Client::create("Tessel", {}, &error);
        ASSERT_NE(client_, nullptr) << error;
        out_ = client_->createOutputPort("Out");
        // The lambda assigns and tests at once: the 0 of a missing endpoint counts as false and
        // keeps the wait going.
        ASSERT_TRUE(waitUntil(
            [&] { return (destination_ = idOf(midi::destinations(), "vorn-sink:midi")); }, 30s));
    }
    // Runs after a skip or a failed SetUp too, when some pointers are still null; resetting those
    // does nothing, but the server needs the check.
    void TearDown() override {
        out_.reset();
        client_.reset();
        if (server_) server_->stop(10s);
    }

    // Offers `message` until the port takes it.
    bool sendUntilTaken(const Bytes& message) {
        // One list serves all attempts. A refused send must have queued nothing, or the retry
        // would make the message arrive twice.
        const midi::EventList list = midi::eventListFromBytes(message);
        return waitUntil([&] { return out_->send(destination_, list); }, 30s);
    }

    TemporaryFolder folder_;
    // Declared before server_ and so destroyed after it: the next test process gets its turn once
    // this server object is gone.
    std::unique_ptr<JackTurn> turn_;
    std::unique_ptr<JackTestServer> server_;
    Sink sink_;
    std::unique_ptr<midi::Client> client_;
    std::unique_ptr<midi::OutputPort> out_;
    midi::EndpointRef destination_ = 0;
};

TEST_F(JackMidiOutput, ABurstOfPatchDumpsArrivesWholeAndInOrder) {
    // A bulk restore: 100 dumps, sent right after the port opens, then a burst
    // of 400 more than the port can hold at once.
    for (const unsigned count : {100u, 400u}) {
        SCOPED_TRACE(count);
        // The sink keeps what earlier rounds brought, so numbering goes on from there: the first
        // round sends dumps 0 to 99, the second 100 to 499.
        const std::size_t before = sink_.messages().size();
        std::vector<Bytes> sent;
        for (unsigned i = 0; i < count; ++i) {
            sent.push_back(dump(before + i));
            ASSERT_TRUE(sendUntilTaken(sent.back())) << "dump " << i << " was never taken";
        }
        ASSERT_TRUE(waitUntil([&] { return sink_.messages().size() >= before + count; }, 30s))
            << (sink_.messages().size() - before) << " of " << count << " arrived";
        const std::vector<Bytes> all = sink_.messages();
        // Comparing numbers instead of bytes keeps a failure readable: a gap, a swap or a -1 for a
        // damaged dump can be seen at once.
        EXPECT_EQ(dumpNumbers({all.begin() + static_cast<std::ptrdiff_t>(before), all.end()}),
                  dumpNumbers(sent));
    }
}

TEST_F(JackMidiOutput, AMessageNoCycleCanCarryIsRefusedAndWhatFollowsArrives) {
    // JACK cannot split an event across cycles.
    const std::size_t cycleBytes =
        jack_port_type_get_buffer_size(sink_.client, JACK_DEFAULT_MIDI_TYPE);
    // Longer than the whole MIDI buffer of a cycle, so waiting for an emptier one cannot help.
    // 0x55 is below 0x80, which makes the filler valid SysEx data.
    Bytes huge(cycleBytes + 1024, 0x55);
    huge.front() = 0xF0;
    huge.back() = 0xF7;
    // Sent once and not through sendUntilTaken(), which would offer it in vain until its time
    // limit.
    EXPECT_FALSE(out_->send(destination_, midi::eventListFromBytes(huge)));
    const Bytes after = dump(7);
    ASSERT_TRUE(sendUntilTaken(after));
    ASSERT_TRUE(waitUntil([&] { return !sink_.messages().empty(); }, 30s));
    // Exactly one message: no piece of the huge one may have gone out ahead of it.
    EXPECT_EQ(sink_.messages(), std::vector<Bytes>{after});
}

TEST_F(JackMidiOutput, WhileNoCycleRunsSendRefusesWhatItCannotHoldAndWaitsForNothing) {
    std::vector<Bytes> sent = {dump(0)};
    ASSERT_TRUE(sendUntilTaken(sent.front())); // the connection carries
    ASSERT_TRUE(waitUntil([&] { return !sink_.messages().empty(); }, 30s));

    // More than the port can hold while the server stands still.
    constexpr unsigned kOffered = 300;
    // Dump 0 has already arrived, so `sent` ends up with 301 entries. The 300 offered to the
    // halted server come to 82,500 bytes.
    for (unsigned i = 1; i <= kOffered; ++i)
        sent.push_back(dump(i));
    server_->holdUp();
    std::atomic<bool> returned{false};
    std::size_t taken = 1;
    // Sends from a second thread, so that a send that blocks leaves this one free to notice it and
    // wake the server.
    std::thread sender([&] {
        // Stops at the first refusal. `taken` then counts the accepted dumps, including dump 0,
        // and is also the index of the first one to offer again.
        while (taken < sent.size() &&
               out_->send(destination_, midi::eventListFromBytes(sent[taken])))
            ++taken;
        returned.store(true);
    });
    const bool sendReturned = waitUntil([&] { return returned.load(); }, 30s);
    // The server must go on before the join, or a blocked sender would hang the test. The join in
    // turn comes before the assertion, since leaving with a joinable thread would end the process.
    server_->goOn();
    sender.join();
    ASSERT_TRUE(sendReturned) << "send waited for a server that ran no cycle";
    // At least one refusal is needed, or the test would not have reached the port's limit.
    EXPECT_LT(taken, sent.size()) << "the port took more than it can hold";

    // Once the cycles run again, what was taken leaves, and the rest when
    // offered again.
    for (std::size_t i = taken; i < sent.size(); ++i)
        ASSERT_TRUE(sendUntilTaken(sent[i])) << "dump " << i << " was never taken";
    ASSERT_TRUE(waitUntil([&] { return sink_.messages().size() >= sent.size(); }, 30s))
        << sink_.messages().size() << " of " << sent.size() << " arrived";
    // Dumps 0 to 300, each once and in order, although some were accepted before the halt ended
    // and others after.
    EXPECT_EQ(dumpNumbers(sink_.messages()), dumpNumbers(sent));
}

// What a synthesizer answers at once reaches the input port's handler whole,
// however many messages one cycle brings.
TEST_F(JackMidiOutput, ABurstIntoAnInputPortReachesItsHandlerWholeAndInOrder) {
    Burst burst;
    for (unsigned i = 0; i < 100; ++i)
        burst.messages.push_back(dump(i));
    ASSERT_TRUE(burst.start("vorn-burst"));
    midi::EndpointRef source = 0;
    ASSERT_TRUE(
        waitUntil([&] { return (source = idOf(midi::sources(), "vorn-burst:midi")); }, 30s));
    std::mutex m;
    std::vector<Bytes> received;
    // One reader serves all calls of the handler, since a dump spans many packets. Like the mutex
    // and `received`, it is captured by reference and so declared before the port.
    midi::UmpByteReader reader;
    auto in = client_->createInputPort("In", [&](const midi::EventList& list) {
        std::lock_guard lock(m);
        reader.read(list, [&](std::span<const std::uint8_t> b) {
            // Copies the bytes out of the span, so that nothing kept depends on the reader's
            // memory.
            received.emplace_back(b.begin(), b.end());
        });
    });
    ASSERT_TRUE(in->connectSource(source));
    // What is written to an unconnected output is lost while `next` moves on, so the burst is
    // armed only once JACK reports the connection.
    ASSERT_TRUE(waitUntil([&] { return jack_port_connected(burst.out) > 0; }, 30s));
    burst.armed.store(true);
    // Takes a copy under the lock, as the handler may be adding messages meanwhile.
    auto messages = [&] {
        std::lock_guard lock(m);
        return received;
    };
    ASSERT_TRUE(waitUntil([&] { return messages().size() >= burst.messages.size(); }, 30s))
        << messages().size() << " of " << burst.messages.size() << " arrived";
    EXPECT_EQ(dumpNumbers(messages()), dumpNumbers(burst.messages));
    in.reset();
}

} // namespace
