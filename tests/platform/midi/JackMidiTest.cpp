// The JACK back end against a real JACK server (its dummy driver) and a
// second JACK client that plays a synthesizer: it sends back whatever it gets.
#include "ChildProcess.h"
#include "JackTurn.h"

#include "midi/MidiClient.h"
#include "midi/UmpBytes.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

void quiet(const char*) {}

// Polls `condition` every 10 ms for at most `limit`.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

struct EchoSynth {
    jack_client_t* client = nullptr;
    jack_port_t* in = nullptr;
    jack_port_t* out = nullptr;

    static int process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<EchoSynth*>(arg);
        void* inBuffer = jack_port_get_buffer(self->in, frames);
        void* outBuffer = jack_port_get_buffer(self->out, frames);
        jack_midi_clear_buffer(outBuffer);
        const jack_nframes_t count = jack_midi_get_event_count(inBuffer);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, inBuffer, i) == 0)
                jack_midi_event_write(outBuffer, event.time, event.buffer, event.size);
        }
        return 0;
    }

    bool start(const std::string& name) {
        client = jack_client_open(name.c_str(), JackNoStartServer, nullptr);
        if (!client) return false;
        in = jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        out = jack_port_register(client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client, &EchoSynth::process, this);
        return in && out && jack_activate(client) == 0;
    }
    ~EchoSynth() {
        if (client) jack_client_close(client);
    }
};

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
    TemporaryFolder folder;
    const std::string server = "vorn-midi-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    ChildProcess jack(
        jackd,
        {"--no-realtime", "-n", server, "-t", "20000", "-d", "dummy", "-r", "48000", "-p", "256"},
        {}, folder.path());
    ASSERT_TRUE(jack.started());
    ASSERT_TRUE(waitFor(
        [] {
            jack_client_t* probe = jack_client_open("probe", JackNoStartServer, nullptr);
            if (probe) jack_client_close(probe);
            return probe != nullptr;
        },
        30s))
        << "the JACK server did not start: " << jack.standardError();

    EchoSynth synth;
    ASSERT_TRUE(synth.start("echo-synth"));

    ASSERT_TRUE(midi::chooseBackend(midi::BackendKind::jack));
    std::string error;
    auto client = midi::Client::create("Tessel", {}, &error);
    ASSERT_NE(client, nullptr) << error;
    // Both directions of the synthesizer show one name.
    midi::EndpointRef destination = 0, source = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            destination = idOf(midi::destinations(), "echo-synth:midi");
            source = idOf(midi::sources(), "echo-synth:midi");
            return destination != 0 && source != 0;
        },
        30s));

    std::mutex m;
    std::vector<Bytes> received;
    midi::UmpByteReader reader;
    auto in = client->createInputPort("In", [&](const midi::EventList& list) {
        std::lock_guard lock(m);
        reader.read(list, [&](std::span<const std::uint8_t> b) {
            received.emplace_back(b.begin(), b.end());
        });
    });
    auto out = client->createOutputPort("Out");
    ASSERT_TRUE(in->connectSource(source));

    const Bytes inquiry = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    const Bytes note = {0x90, 60, 100};
    const Bytes ping = {0xB0, 16, 0};
    // The server makes connections asynchronously: ping until the first echo
    // comes back. Late pings are left out of what is compared.
    ASSERT_TRUE(waitFor(
        [&] {
            out->send(destination, midi::eventListFromBytes(ping));
            std::lock_guard lock(m);
            return !received.empty();
        },
        30s));
    auto answers = [&] {
        std::lock_guard lock(m);
        std::vector<Bytes> kept;
        for (const Bytes& b : received)
            if (b != ping) kept.push_back(b);
        return kept;
    };
    midi::EventList both = midi::eventListFromBytes(inquiry);
    both.packets.push_back(midi::eventListFromBytes(note).packets[0]);
    ASSERT_TRUE(out->send(destination, both));
    ASSERT_TRUE(waitFor([&] { return answers().size() >= 2; }, 10s));
    EXPECT_EQ(answers(), (std::vector<Bytes>{inquiry, note}));
    // Our own ports are not endpoints.
    for (const auto& e : midi::destinations())
        EXPECT_EQ(e.name.rfind("Tessel", 0), std::string::npos) << e.name;

    in.reset();
    out.reset();
    client.reset();
    jack.terminate(5s);
}

} // namespace
