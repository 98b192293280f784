// JACK MIDI output of our own. RtMidi's drops an event that its cycle's buffer
// cannot take, spins the sending thread while its ring is full and drops a
// message longer than the ring without a word: this one keeps the first and
// refuses the others.
#include "midi/JackMidiOutput.h"

#include "midi/MessageQueue.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace midi {
namespace {

using namespace std::chrono_literals;

// How long opening waits for the connection to be in the graph and for the
// first cycle (which tells how large an event may be), and closing for the
// queue to empty.
constexpr auto kConnectLimit = 2s;
constexpr auto kDrainLimit = 1s;

class JackMidiOutput final : public BackendOutput {
public:
    JackMidiOutput() = default;
    JackMidiOutput(const JackMidiOutput&) = delete;
    JackMidiOutput& operator=(const JackMidiOutput&) = delete;

    ~JackMidiOutput() override {
        if (client_ == nullptr) return;
        if (active_) {
            // What was taken should still leave while the graph runs.
            const auto deadline = std::chrono::steady_clock::now() + kDrainLimit;
            while (!queue_.empty() && !down_.load() && jack_port_connected(port_) > 0 &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(2ms);
            jack_deactivate(client_);
        }
        jack_client_close(client_);
    }

    // Main thread.
    bool open(const std::string& destination, const std::string& clientName,
              const std::string& portName) {
        client_ = jack_client_open(clientName.c_str(), JackNoStartServer, nullptr);
        if (client_ == nullptr) return false;
        port_ = jack_port_register(client_, portName.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                   JackPortIsOutput, 0);
        if (port_ == nullptr) return false;
        // No event is longer than the port's buffer; the first cycle says exactly.
        largestEvent_.store(jack_port_type_get_buffer_size(client_, JACK_DEFAULT_MIDI_TYPE));
        jack_set_process_callback(client_, &JackMidiOutput::process, this);
        jack_on_shutdown(client_, &JackMidiOutput::shutdown, this);
        if (jack_activate(client_) != 0) return false;
        active_ = true;
        const int connected = jack_connect(client_, jack_port_name(port_), destination.c_str());
        if (connected != 0 && connected != EEXIST) return false;
        // What is written before the connection is in the graph goes nowhere.
        const auto deadline = std::chrono::steady_clock::now() + kConnectLimit;
        while (jack_port_connected(port_) <= 0 && !down_.load() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        connected_.store(jack_port_connected(port_) > 0, std::memory_order_release);
        while (cycles_.load() == 0 && !down_.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        return connected_.load() && !down_.load();
    }

    // The sending thread.
    bool send(std::span<const std::uint8_t> message) override {
        if (down_.load(std::memory_order_relaxed)) return false;
        if (message.size() > largestEvent_.load(std::memory_order_relaxed)) return false;
        return queue_.push(message);
    }

    bool usable() const override { return !down_.load(); }

private:
    // JACK's process thread: no lock, no allocation.
    static int process(jack_nframes_t frames, void* arg) noexcept {
        auto* self = static_cast<JackMidiOutput*>(arg);
        void* buffer = jack_port_get_buffer(self->port_, frames);
        jack_midi_clear_buffer(buffer);
        const std::size_t largest = jack_midi_max_event_size(buffer);
        self->largestEvent_.store(largest, std::memory_order_relaxed);
        if (self->connected_.load(std::memory_order_acquire)) {
            while (const std::size_t length = self->queue_.frontLength()) {
                if (length > largest) {
                    // Taken before the server's buffers shrank (send refuses it
                    // now): no cycle can ever carry it, and it must not hold up
                    // what follows.
                    self->queue_.drop();
                    continue;
                }
                if (jack_midi_max_event_size(buffer) < length) break; // the next cycle
                jack_midi_data_t* event = jack_midi_event_reserve(buffer, 0, length);
                if (event == nullptr) break;
                self->queue_.popInto(event);
            }
        }
        self->cycles_.fetch_add(1, std::memory_order_release);
        return 0;
    }

    static void shutdown(void* arg) { static_cast<JackMidiOutput*>(arg)->down_.store(true); }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    bool active_ = false;
    MessageQueue queue_;
    std::atomic<std::size_t> largestEvent_{0}; // of an empty buffer, in bytes
    std::atomic<std::uint64_t> cycles_{0};     // process calls so far
    std::atomic<bool> down_{false};      // the server shut the client down
    std::atomic<bool> connected_{false}; // the connection is in the graph
};

} // namespace

std::unique_ptr<BackendOutput> openJackOutput(const std::string& destination,
                                              const std::string& clientName,
                                              const std::string& portName) {
    auto out = std::make_unique<JackMidiOutput>();
    if (!out->open(destination, clientName, portName)) return nullptr;
    return out;
}

} // namespace midi
