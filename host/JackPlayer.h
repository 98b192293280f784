#pragma once

#include "HostEvent.h"
#include "audiounit/AURenderBlock.h"
#include "audiounit/AURenderEvent.h"

#include "MidiOutBacklog.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class AUAudioUnit;
struct AudioBufferList;
struct _jack_client; // jack_client_t
struct _jack_port;   // jack_port_t

namespace host {

// The text `play` prints when there is no server to join.
inline constexpr const char* kNoJackServerMessage =
    "No JACK server is running; start one (for example: jackd -d dummy) and try again.";

// Plays a unit live as a JACK client: stereo audio out ("out_left",
// "out_right"), MIDI in ("midi_in") and, when the unit has a MIDI output,
// MIDI out ("midi_out"). Incoming MIDI reaches the unit as realtime
// events at their frame offsets within the cycle; a cycle longer than the
// unit's maximumFramesToRender is rendered in several calls.
//
// start, stop and the destructor: main thread. The process callback runs on
// JACK's process thread; it allocates nothing and takes no lock.
class JackPlayer {
public:
    explicit JackPlayer(AUAudioUnit& unit);
    ~JackPlayer();
    JackPlayer(const JackPlayer&) = delete;
    JackPlayer& operator=(const JackPlayer&) = delete;

    struct Connections {
        bool outputsToPlayback = true; // to the system's first two playback ports, if any
        std::string midiSource;        // a MIDI output port to connect to midi_in; empty: none
    };

    // Joins the running server as `clientName` (never starts one), prepares
    // the unit at the server's sample rate and starts processing. `setup`
    // (parameter events and short MIDI messages) is delivered at the start
    // of the first cycle. Then makes `connections`. False, with the reason in
    // `error` (kNoJackServerMessage without a server).
    bool start(const std::string& clientName, std::span<const HostEvent> setup,
               const Connections& connections, std::string& error);
    // Stops processing, leaves the server and releases the unit's render resources.
    void stop();

    // After start: the client's name as the server gave it, rate and period.
    const std::string& clientName() const noexcept { return clientName_; }
    std::uint32_t sampleRate() const noexcept { return sampleRate_; }
    std::uint32_t bufferFrames() const noexcept { return bufferFrames_; }

    // Any thread. What the process thread counted.
    struct Counters {
        std::uint64_t cycles = 0;
        std::uint64_t renderErrors = 0;   // render calls the unit failed (silence output)
        std::uint64_t droppedMidiIn = 0;  // events beyond the per-cycle capacity
        std::uint64_t droppedMidiOut = 0; // messages the MIDI out port could not take
    };
    Counters counters() const noexcept;
    // Any thread. Whether the server shut the client down.
    bool serverGone() const noexcept { return serverGone_.load(std::memory_order_acquire); }

private:
    static constexpr std::size_t kMaxEventsPerCycle = 1024;

    static int processCallback(std::uint32_t frames, void* player);
    static void shutdownCallback(void* player);
    int processRt(std::uint32_t frames) noexcept;
    AUAudioUnitStatus midiOutRt(AUEventSampleTime time, std::int64_t length,
                                const std::uint8_t* bytes) noexcept;
    void connectToPlayback();
    bool findMidiSource(const std::string& source, std::string& error);
    bool connectMidiSource(const std::string& source, std::string& error);

    AUAudioUnit& unit_;
    _jack_client* client_ = nullptr;
    _jack_port* outLeft_ = nullptr;
    _jack_port* outRight_ = nullptr;
    _jack_port* midiIn_ = nullptr;
    _jack_port* midiOut_ = nullptr;
    bool allocated_ = false;
    std::string clientName_;
    std::uint32_t sampleRate_ = 0;
    std::uint32_t bufferFrames_ = 0;

    // Built on the main thread before activation; used by the process thread only.
    const AURenderBlock* renderBlock_ = nullptr;
    AUAudioFrameCount maximumFrames_ = 0;
    std::vector<AURenderEvent> events_;
    std::vector<AURenderEvent> setupEvents_;
    bool setupPending_ = false;
    std::unique_ptr<std::byte[]> bufferListStorage_;
    AudioBufferList* bufferList_ = nullptr;
    AUEventSampleTime sampleTime_ = 0; // of the current cycle's first frame
    void* midiOutBuffer_ = nullptr;    // this cycle's MIDI out port buffer
    std::uint32_t cycleFrames_ = 0;
    std::size_t largestMidiOut_ = 0;     // bytes an empty MIDI out buffer takes this cycle
    std::uint32_t lastMidiOutFrame_ = 0; // JACK wants MIDI out in time order
    MidiOutBacklog midiOutBacklog_;      // what earlier cycles' buffers could not take

    std::atomic<std::uint64_t> cycles_{0};
    std::atomic<std::uint64_t> renderErrors_{0};
    std::atomic<std::uint64_t> droppedMidiIn_{0};
    std::atomic<std::uint64_t> droppedMidiOut_{0};
    std::atomic<bool> serverGone_{false};
    // Publishes the state above to the process thread; until set, cycles are silent.
    std::atomic<bool> ready_{false};
};

} // namespace host
