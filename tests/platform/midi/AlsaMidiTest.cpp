// The ALSA back end against the machine's sequencer and a second sequencer
// client of the test that plays a synthesizer: it sends back whatever it gets.
// Its own executable: the back end is chosen once per process.
#include "MidiEchoPorts.h"
#include "WaitUntil.h"

#include "midi/MidiBackend.h"
#include "midi/MidiClient.h"
#include "midi/UmpBytes.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

constexpr const char* kSequencer = "/dev/snd/seq";
constexpr auto kStepLimit = 30s;
using vorn::testing::waitUntil;

// A sequencer client with one port that any client may write to and read
// from; a thread of its own sends every note, controller and SysEx event it
// receives back to the port's subscribers.
class EchoSynth {
public:
    ~EchoSynth() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
        if (seq_ != nullptr) snd_seq_close(seq_);
    }

    bool start(const std::string& name) {
        if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
            seq_ = nullptr;
            return false;
        }
        snd_seq_set_client_name(seq_, name.c_str());
        port_ = snd_seq_create_simple_port(seq_, "midi",
                                           SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ |
                                               SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                           SND_SEQ_PORT_TYPE_MIDI_GENERIC |
                                               SND_SEQ_PORT_TYPE_APPLICATION);
        if (port_ < 0) return false;
        thread_ = std::thread([this] { echo(); });
        return true;
    }

private:
    static bool echoed(const snd_seq_event_t& event) {
        switch (event.type) {
        case SND_SEQ_EVENT_NOTEON:
        case SND_SEQ_EVENT_NOTEOFF:
        case SND_SEQ_EVENT_CONTROLLER:
        case SND_SEQ_EVENT_SYSEX:
            return true;
        default:
            return false; // announcements and the like
        }
    }

    void echo() {
        const int count = snd_seq_poll_descriptors_count(seq_, POLLIN);
        std::vector<pollfd> fds(static_cast<std::size_t>(count > 0 ? count : 0));
        if (fds.empty()) return;
        snd_seq_poll_descriptors(seq_, fds.data(), static_cast<unsigned>(count), POLLIN);
        while (!stop_.load()) {
            if (poll(fds.data(), fds.size(), 50) <= 0) continue;
            for (;;) {
                snd_seq_event_t* event = nullptr;
                // Non-blocking: -EAGAIN once the input is empty. A SysEx
                // event's bytes stay valid until the next call.
                if (snd_seq_event_input(seq_, &event) < 0 || event == nullptr) break;
                if (!echoed(*event)) continue;
                snd_seq_ev_set_source(event, port_);
                snd_seq_ev_set_subs(event);
                snd_seq_ev_set_direct(event);
                snd_seq_event_output_direct(seq_, event);
            }
        }
    }

    snd_seq_t* seq_ = nullptr;
    int port_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

midi::EndpointRef idOf(const std::vector<midi::Endpoint>& list, const std::string& name) {
    for (const auto& e : list)
        if (e.name == name) return e.id;
    return 0;
}

TEST(AlsaMidi, MessagesReachASequencerClientAndItsAnswersComeBack) {
    if (access(kSequencer, F_OK) != 0)
        GTEST_SKIP() << kSequencer << " is absent: this machine has no ALSA sequencer";
    if (access(kSequencer, R_OK | W_OK) != 0)
        GTEST_SKIP() << kSequencer << " exists but this user may not open it";
    ASSERT_TRUE(midi::chooseBackend(midi::BackendKind::alsa));

    // The name is unique on the machine: other test processes may run one too.
    const std::string name = "vorn-echo-" + std::to_string(getpid());
    EchoSynth synth;
    ASSERT_TRUE(synth.start(name)) << "cannot open the ALSA sequencer";

    std::string error;
    auto client = midi::Client::create("Tessel", {}, &error);
    ASSERT_NE(client, nullptr) << error;
    // Both directions of the port show one name, without the client and port numbers.
    const std::string shown = name + ":midi";
    midi::EndpointRef destination = 0, source = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            destination = idOf(midi::destinations(), shown);
            source = idOf(midi::sources(), shown);
            return destination != 0 && source != 0;
        },
        kStepLimit))
        << shown << " is not among the sequencer's ports";

    auto ports = std::make_unique<vorn::testing::MidiEchoPorts>(*client);
    ASSERT_TRUE(ports->connectSource(source));
    const Bytes inquiry = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    const Bytes note = {0x90, 60, 100};
    ASSERT_TRUE(ports->pingUntilEchoed(destination, kStepLimit));
    midi::EventList both = midi::eventListFromBytes(inquiry);
    both.packets.push_back(midi::eventListFromBytes(note).packets[0]);
    ASSERT_TRUE(ports->send(destination, both));
    ASSERT_TRUE(waitUntil([&] { return ports->answers().size() >= 2; }, kStepLimit));
    EXPECT_EQ(ports->answers(), (std::vector<Bytes>{inquiry, note}));
    // Our own ports are not endpoints.
    for (const auto& e : midi::destinations())
        EXPECT_NE(e.name.rfind("Tessel", 0), 0u) << e.name;
    for (const auto& e : midi::sources())
        EXPECT_NE(e.name.rfind("Tessel", 0), 0u) << e.name;

    ports.reset();
    client.reset();
}

} // namespace
