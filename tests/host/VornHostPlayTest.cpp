// vorn-host play as a JACK client, against a server this test starts with
// the dummy driver, and with no server at all.
#include "ChildProcess.h"
#include "JackTestServer.h"
#include "JackTurn.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <jack/jack.h>
#include <jack/midiport.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

using namespace std::chrono_literals;
using vorn::testing::waitUntil;

const std::string kHost = VORN_HOST_EXE;
const std::string kProbe = PROBE_UNIT_PATH;
const std::string kNoServer =
    "No JACK server is running; start one (for example: jackd -d dummy) and try again.\n";

void quiet(const char*) {}

constexpr std::chrono::minutes kTurnLimit{5};

// A client of the test's own: sends note-ons into vorn-host's MIDI input
// and listens to its left output and its MIDI output. A connection made with
// jack_connect reaches the process graph a cycle or more later, so once asked
// it sends a note-on every few cycles until it has heard both answers.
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
    bool connected(const std::string& from, const std::string& to) const {
        jack_port_t* port = jack_port_by_name(client_, from.c_str());
        return port != nullptr && jack_port_connected_to(port, to.c_str()) != 0;
    }
    bool connectedAtAll(const std::string& name) const {
        jack_port_t* port = jack_port_by_name(client_, name.c_str());
        return port != nullptr && jack_port_connected(port) != 0;
    }
    std::string port(const char* shortName) const {
        return std::string(jack_get_client_name(client_)) + ":" + shortName;
    }
    void startSendingNotes() { sendNotes_.store(true, std::memory_order_release); }
    bool heardAudio() const { return heardAudio_.load(std::memory_order_acquire); }
    bool heardEcho() const { return heardEcho_.load(std::memory_order_acquire); }

private:
    static int process(jack_nframes_t frames, void* self) {
        auto& l = *static_cast<Listener*>(self);
        void* out = jack_port_get_buffer(l.noteOut_, frames);
        jack_midi_clear_buffer(out);
        const bool answered = l.heardAudio_.load(std::memory_order_acquire) &&
                              l.heardEcho_.load(std::memory_order_acquire);
        if (l.sendNotes_.load(std::memory_order_acquire) && !answered &&
            l.cycle_++ % kCyclesBetweenNotes == 0) {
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
    static constexpr unsigned kCyclesBetweenNotes = 8;
    unsigned cycle_ = 0; // process thread only
    std::atomic<bool> sendNotes_{false};
    std::atomic<bool> heardAudio_{false};
    std::atomic<bool> heardEcho_{false};
};

TEST(VornHostPlay, WithoutAServerSaysSoPlainly) {
    const JackTurn turn(kTurnLimit);
    ASSERT_TRUE(turn.held()) << "another test held JACK for " << kTurnLimit.count() << " minutes";
    TemporaryFolder folder;
    const auto run = runProcess(
        kHost, {"play", "--unit", kProbe, "--seconds", "1"},
        {{"JACK_DEFAULT_SERVER", JackTestServer::uniqueName("vorn-test-none")}}, folder.path());
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_EQ(run.err, kNoServer);
}

// Generous bounds: each wait ends as soon as its condition holds, and the
// sanitizer builds run this beside the whole suite on a loaded machine.
constexpr auto kServerStartLimit = 30s;
constexpr auto kStepLimit = 30s;
constexpr auto kExitLimit = 60s;

TEST(VornHostPlay, PlaysLiveOnADummyServer) {
    const std::string jackd = findOnPath("jackd");
    if (jackd.empty()) GTEST_SKIP() << "jackd is not on PATH";
    const JackTurn turn(kTurnLimit);
    ASSERT_TRUE(turn.held()) << "another test held JACK for " << kTurnLimit.count() << " minutes";
    TemporaryFolder folder;
    JackTestServer server(jackd, "vorn-test-dummy", folder.path());
    ASSERT_TRUE(server.takesClients(kServerStartLimit))
        << "the JACK server did not come up: " << server.standardError();
    auto listener = std::make_unique<Listener>(server.name());
    ASSERT_TRUE(listener->connected());

    // Plays until stopped, so how long a loaded machine takes to get here
    // decides nothing. It connects the listener's note output itself.
    ChildProcess host(kHost, {"play", "--unit", kProbe, "--midi-in", listener->port("note_out")},
                      server.environment(), folder.path());
    ASSERT_TRUE(host.started());
    // The line comes once the client is active and connected.
    ASSERT_TRUE(waitUntil(
        [&] { return host.standardOutput().find("playing") != std::string::npos; }, kStepLimit))
        << host.standardError();
    for (const char* port :
         {"vorn-host:out_left", "vorn-host:out_right", "vorn-host:midi_in", "vorn-host:midi_out"})
        EXPECT_TRUE(waitUntil([&] { return listener->hasPort(port); }, kStepLimit)) << port;
    // A connection shows in the graph once the server has taken it in, a
    // cycle or more after jack_connect returned.
    const std::pair<std::string, std::string> expected[] = {
        {"vorn-host:out_left", "system:playback_1"},
        {"vorn-host:out_right", "system:playback_2"},
        {listener->port("note_out"), "vorn-host:midi_in"}};
    for (const auto& [from, to] : expected)
        EXPECT_TRUE(waitUntil([&] { return listener->connected(from, to); }, kStepLimit))
            << from << " -> " << to;
    ASSERT_TRUE(waitUntil(
        [&] { return listener->connect("vorn-host:out_left", listener->port("audio_in")); },
        kStepLimit));
    ASSERT_TRUE(waitUntil(
        [&] { return listener->connect("vorn-host:midi_out", listener->port("echo_in")); },
        kStepLimit));
    listener->startSendingNotes();
    EXPECT_TRUE(
        waitUntil([&] { return listener->heardAudio() && listener->heardEcho(); }, kStepLimit))
        << "audio " << listener->heardAudio() << ", echo " << listener->heardEcho();

    host.terminate(kExitLimit); // SIGTERM: the same clean stop as Ctrl-C
    const auto status = host.waitForExit(0ms);
    ASSERT_TRUE(status.has_value()) << "vorn-host play did not stop on SIGTERM";
    EXPECT_EQ(*status, 0) << host.standardError();
    const std::string out = host.standardOutput();
    EXPECT_NE(out.find("as JACK client \"vorn-host\" at 48000 Hz, 256 frames"), std::string::npos)
        << out;
    EXPECT_NE(out.find("stopped after "), std::string::npos) << out;

    // --no-connect leaves every port alone.
    ChildProcess alone(kHost, {"play", "--unit", kProbe, "--no-connect"}, server.environment(),
                       folder.path());
    ASSERT_TRUE(waitUntil(
        [&] { return alone.standardOutput().find("playing") != std::string::npos; }, kStepLimit))
        << alone.standardError();
    for (const char* port : {"vorn-host:out_left", "vorn-host:out_right", "vorn-host:midi_in"})
        EXPECT_FALSE(listener->connectedAtAll(port)) << port;
    alone.terminate(kExitLimit);
    EXPECT_EQ(alone.waitForExit(0ms), std::optional<int>(0)) << alone.standardError();

    // A MIDI source that is not there is named, with the ones that are.
    const auto typo = runProcess(kHost, {"play", "--unit", kProbe, "--midi-in", "keyboard:out"},
                                 server.environment(), folder.path(), kExitLimit);
    EXPECT_EQ(typo.exitStatus, 1);
    EXPECT_NE(typo.err.find("\"keyboard:out\" is not a JACK MIDI output port; the MIDI outputs "
                            "are:"),
              std::string::npos)
        << typo.err;
    EXPECT_NE(typo.err.find(listener->port("note_out")), std::string::npos) << typo.err;

    // --seconds ends a run on its own, and the name is free again for it.
    const auto timed = runProcess(kHost, {"play", "--unit", kProbe, "--seconds", "0.2"},
                                  server.environment(), folder.path(), kExitLimit);
    EXPECT_EQ(timed.exitStatus, 0) << timed.err;
    EXPECT_NE(timed.out.find("as JACK client \"vorn-host\""), std::string::npos) << timed.out;
    listener.reset();
}

} // namespace
