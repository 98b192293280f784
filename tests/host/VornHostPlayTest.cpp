// vorn-host play as a JACK client, against a server this test starts with
// the dummy driver, and with no server at all.
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <jack/jack.h>
#include <jack/midiport.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

using namespace std::chrono_literals;

const std::string kHost = VORN_HOST_EXE;
const std::string kProbe = PROBE_UNIT_PATH;
const std::string kNoServer =
    "No JACK server is running; start one (for example: jackd -d dummy) and try again.\n";

std::string uniqueServerName(const char* purpose) {
    return std::string("vorn-test-") + purpose + "-" + std::to_string(getpid());
}

void quiet(const char*) {}

// A client of the test's own: sends one note-on into vorn-host's MIDI input
// and listens to its left output and its MIDI output.
class Listener {
public:
    explicit Listener(const std::string& server) {
        jack_set_error_function(quiet);
        jack_set_info_function(quiet);
        jack_status_t status{};
        client_ = jack_client_open("vorn-test-listener",
                                   static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                   &status, server.c_str());
        if (client_ == nullptr) return;
        noteOut_ =
            jack_port_register(client_, "note_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        audioIn_ =
            jack_port_register(client_, "audio_in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        echoIn_ =
            jack_port_register(client_, "echo_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, process, this);
        jack_activate(client_);
    }
    ~Listener() {
        if (client_ != nullptr) jack_client_close(client_);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool connected() const { return client_ != nullptr; }
    bool hasPort(const std::string& name) const {
        return jack_port_by_name(client_, name.c_str()) != nullptr;
    }
    bool connect(const std::string& from, const std::string& to) {
        return jack_connect(client_, from.c_str(), to.c_str()) == 0;
    }
    std::string port(const char* shortName) const {
        return std::string(jack_get_client_name(client_)) + ":" + shortName;
    }
    void sendNote() { sendNote_.store(true, std::memory_order_release); }
    bool heardAudio() const { return heardAudio_.load(std::memory_order_acquire); }
    bool heardEcho() const { return heardEcho_.load(std::memory_order_acquire); }

private:
    static int process(jack_nframes_t frames, void* self) {
        auto& l = *static_cast<Listener*>(self);
        void* out = jack_port_get_buffer(l.noteOut_, frames);
        jack_midi_clear_buffer(out);
        if (l.sendNote_.exchange(false, std::memory_order_acq_rel)) {
            const jack_midi_data_t note[] = {0x90, 60, 100};
            jack_midi_event_write(out, frames / 2, note, 3);
        }
        const auto* audio = static_cast<const float*>(jack_port_get_buffer(l.audioIn_, frames));
        for (jack_nframes_t i = 0; i < frames; ++i) {
            if (std::fabs(audio[i]) > 0.2f) l.heardAudio_.store(true, std::memory_order_release);
        }
        void* echo = jack_port_get_buffer(l.echoIn_, frames);
        for (std::uint32_t i = 0; i < jack_midi_get_event_count(echo); ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, echo, i) == 0 && event.size == 3 &&
                event.buffer[0] == 0x90 && event.buffer[1] == 60)
                l.heardEcho_.store(true, std::memory_order_release);
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* noteOut_ = nullptr;
    jack_port_t* audioIn_ = nullptr;
    jack_port_t* echoIn_ = nullptr;
    std::atomic<bool> sendNote_{false};
    std::atomic<bool> heardAudio_{false};
    std::atomic<bool> heardEcho_{false};
};

template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(VornHostPlay, WithoutAServerSaysSoPlainly) {
    TemporaryFolder folder;
    const auto run = runProcess(kHost, {"play", "--unit", kProbe, "--seconds", "1"},
                                {{"JACK_DEFAULT_SERVER", uniqueServerName("none")}}, folder.path());
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_EQ(run.err, kNoServer);
}

TEST(VornHostPlay, PlaysLiveOnADummyServer) {
    const std::string jackd = findOnPath("jackd");
    if (jackd.empty()) GTEST_SKIP() << "jackd is not on PATH";
    TemporaryFolder folder;
    const std::string server = uniqueServerName("dummy");
    const std::map<std::string, std::string> environment{{"JACK_DEFAULT_SERVER", server},
                                                         {"JACK_NO_AUDIO_RESERVATION", "1"}};
    ChildProcess jack(jackd,
                      {"--no-realtime", "-n", server, "-d", "dummy", "-r", "48000", "-p", "256"},
                      environment, folder.path());
    ASSERT_TRUE(jack.started());

    std::unique_ptr<Listener> listener;
    ASSERT_TRUE(waitUntil(
        [&] {
            listener = std::make_unique<Listener>(server);
            return listener->connected();
        },
        10s))
        << "the JACK server did not come up: " << jack.standardError();

    // Long enough to be connected to and heard on a loaded machine (the
    // sanitizer builds run this beside other tests); it ends on its own.
    ChildProcess host(kHost, {"play", "--unit", kProbe, "--seconds", "8"}, environment,
                      folder.path());
    ASSERT_TRUE(host.started());
    ASSERT_TRUE(waitUntil([&] { return listener->hasPort("vorn-host:Probe Out"); }, 10s))
        << host.standardError();
    EXPECT_TRUE(listener->hasPort("vorn-host:out_right"));
    ASSERT_TRUE(waitUntil(
        [&] { return listener->connect(listener->port("note_out"), "vorn-host:midi_in"); }, 5s));
    ASSERT_TRUE(waitUntil(
        [&] { return listener->connect("vorn-host:out_left", listener->port("audio_in")); }, 5s));
    ASSERT_TRUE(waitUntil(
        [&] { return listener->connect("vorn-host:Probe Out", listener->port("echo_in")); }, 5s));
    listener->sendNote();
    EXPECT_TRUE(waitUntil([&] { return listener->heardAudio() && listener->heardEcho(); }, 10s))
        << "audio " << listener->heardAudio() << ", echo " << listener->heardEcho();

    const auto status = host.waitForExit(30s);
    ASSERT_TRUE(status.has_value()) << "vorn-host play --seconds 8 did not stop";
    EXPECT_EQ(*status, 0) << host.standardError();
    EXPECT_NE(host.standardOutput().find("as JACK client \"vorn-host\" at 48000 Hz, 256 frames"),
              std::string::npos)
        << host.standardOutput();
    listener.reset();
    jack.terminate(5s);
}

} // namespace
