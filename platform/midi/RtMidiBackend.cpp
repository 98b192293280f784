// The system's MIDI ports through RtMidi: the ALSA sequencer, or JACK MIDI.
// Port lists of JACK are read through a client of our own (RtMidi's JACK
// enumeration cannot tell a missing server from an empty graph), and JACK
// output goes through our own port (JackMidiOutput.h).
#include "midi/JackMidiOutput.h"
#include "midi/MidiBackend.h"
#include "midi/UmpBytes.h"

#include "midi/MessageQueue.h"

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <semaphore>
#include <thread>

namespace midi {
namespace {

constexpr const char* kListingClientName = "Vorn ports";

// Given to RtMidi as its error callback. Once one is set, RtMidi reports errors to it instead of
// printing or throwing them, so results after that point have to be checked by other means, as
// openByName does with isPortOpen.
void quiet(RtMidiError::Type, const std::string&, void*) {}
void quietJack(const char*) {}

} // namespace

// "USB MIDI:USB MIDI MIDI 1 20:0" -> "USB MIDI:USB MIDI MIDI 1".
std::string alsaDisplayName(const std::string& full) {
    // Only a tail of the form digits:digits after the last space is cut. "Synth 20:0" has the tail
    // "20:0", with its colon at 2 and a digit behind it, so "Synth" remains. "Synth 2" has no
    // colon in its tail and stays whole, as does a name without a space.
    std::size_t end = full.size();
    const std::size_t space = full.rfind(' ');
    if (space != std::string::npos) {
        const std::string tail = full.substr(space + 1);
        const std::size_t colon = tail.find(':');
        const bool numbers = colon != std::string::npos && colon > 0 && colon + 1 < tail.size() &&
                             std::all_of(tail.begin(), tail.end(), [](char c) {
                                 return std::isdigit(static_cast<unsigned char>(c)) || c == ':';
                             });
        if (numbers) end = space;
    }
    return full.substr(0, end);
}

namespace {

// The client part of a "client:port" name, or empty without a colon. It is taken from the full
// name because the display name may have lost words: jackDisplayName turns "foo_in:bar" into
// "foo:bar", while the owner stays "foo_in".
std::string ownerOf(const std::string& full) {
    const std::size_t colon = full.find(':');
    return colon == std::string::npos ? std::string() : full.substr(0, colon);
}

bool directionWord(std::string word) {
    for (char& c : word)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word == "in" || word == "out" || word == "input" || word == "output" ||
           word == "capture" || word == "playback" || word == "(capture)" || word == "(playback)";
}

} // namespace

// "vorn-host:midi_in" and "vorn-host:midi_out" -> "vorn-host:midi".
std::string jackDisplayName(const std::string& full) {
    // Splits the name at '_', ' ' and ':' and leaves out the words that only tell the direction,
    // so that both halves of a device end up with one name. "a:midi_in_1" becomes "a:midi_1".
    std::string out;
    std::string word;
    char pendingSeparator = 0;
    // A separator is held back until a further word is kept. In "a:midi_in" the '_' is pending
    // when "in" is dropped, and the end of the name discards it, so no trailing '_' is left.
    auto flush = [&](char separator) {
        if (!word.empty() && !directionWord(word)) {
            if (pendingSeparator && !out.empty()) out += pendingSeparator;
            out += word;
            pendingSeparator = 0;
        }
        word.clear();
        // The colon is written at once, even after a dropped word, and replaces a pending
        // separator: "x_in:y" gives "x:y".
        if (separator == ':') {
            out += ':';
            pendingSeparator = 0;
        } else if (separator && !out.empty()) {
            pendingSeparator = separator;
        }
    };
    for (char c : full) {
        if (c == '_' || c == ' ' || c == ':')
            flush(c);
        else
            word += c;
    }
    // The last word has no separator behind it; 0 flushes it without leaving a new one pending.
    flush(0);
    return out;
}

namespace {

// Used for ALSA only, as openOutput hands JACK destinations to openJackOutput. It owns the RtMidi
// port, so destroying it closes the connection.
class RtOutput final : public BackendOutput {
public:
    explicit RtOutput(std::unique_ptr<RtMidiOut> out) : out_(std::move(out)) {}
    bool send(std::span<const std::uint8_t> message) override {
        try {
            out_->sendMessage(message.data(), message.size());
            return true;
        } catch (const RtMidiError&) {
            return false;
        }
    }

private:
    std::unique_ptr<RtMidiOut> out_;
};

// RtMidi calls `received` on its own thread (the ALSA listener, or JACK's
// process thread, where nothing may wait or allocate): it only copies the
// message into a queue. A thread of ours turns the queue's messages into event
// lists for the handler.
class RtInput final : public BackendInput {
public:
    // Starts the reader before the callback is set, so a message has a thread waiting for it from
    // the start. The handler runs on that thread, and so must not destroy this object: the
    // destructor would then join its own thread.
    RtInput(std::unique_ptr<RtMidiIn> in, ListHandler handler)
        : in_(std::move(in)), handler_(std::move(handler)) {
        reader_ = std::thread([this] { readLoop(); });
        in_->setCallback(&RtInput::received, this);
    }
    ~RtInput() override {
        // The order matters: first RtMidi stops calling `received`, which uses the queue and the
        // semaphore, then the reader is told to stop. The extra release wakes it at once instead
        // of after its 100 ms wait, and the join ensures that the handler is not running once the
        // destructor returns.
        try {
            in_->cancelCallback();
            in_->closePort();
        } catch (const RtMidiError&) {
        }
        stop_.store(true);
        wake_.release();
        reader_.join();
    }

    static void received(double, std::vector<unsigned char>* message, void* user) {
        auto* self = static_cast<RtInput*>(user);
        // A length of 0 means an empty queue to readLoop, so an empty message must not get in.
        if (message == nullptr || message->empty()) return;
        // A message the queue refuses is lost and counted, since this thread may not wait for
        // room.
        if (!self->queue_.push(*message)) self->dropped_.fetch_add(1, std::memory_order_relaxed);
        self->wake_.release();
    }

private:
    void readLoop() {
        // Sized for the longest message the queue takes, so popInto always fits and the loop
        // allocates no buffer per message.
        std::vector<std::uint8_t> buffer(MessageQueue::kMaxMessageLength);
        while (!stop_.load()) {
            (void)wake_.try_acquire_for(std::chrono::milliseconds(100));
            // One wake-up drains the whole queue, although each message released the semaphore
            // once. After three quick messages the first pass may take all three, and the next two
            // passes find nothing, which does no harm.
            while (const std::size_t length = queue_.frontLength()) {
                queue_.popInto(buffer.data());
                const EventList list =
                    eventListFromBytes(std::span<const std::uint8_t>(buffer.data(), length));
                // Bytes that do not form one complete message give an empty list, which is not
                // passed on.
                if (!list.packets.empty() && handler_) handler_(list);
            }
        }
    }

    std::unique_ptr<RtMidiIn> in_;
    ListHandler handler_;
    // Holds what a few cycles bring at once: a JACK cycle may bring 32 KiB.
    MessageQueue queue_;
    std::counting_semaphore<> wake_{0};
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> dropped_{0};
    std::thread reader_;
};

// Looks the port up by its full name at the moment of opening, because RtMidi's indexes shift when
// ports come and go. The first port with that name wins; false when it is gone or did not open.
template <typename Port>
bool openByName(Port& port, const std::string& key, const std::string& portName) {
    const unsigned count = port.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        if (port.getPortName(i) == key) {
            port.openPort(i, portName);
            return port.isPortOpen();
        }
    }
    return false;
}

class RtMidiBackend final : public Backend {
public:
    explicit RtMidiBackend(RtMidi::Api api) : api_(api) {}
    ~RtMidiBackend() override {
        if (jack_) jack_client_close(jack_);
    }

    // Has to succeed before the ports are listed. The two ALSA listing objects are kept for later
    // calls; if either cannot be made both are released, and the next call tries again from the
    // beginning.
    bool available(std::string& error) override {
        if (api_ == RtMidi::UNIX_JACK) return jackAvailable(error);
        if (listIn_ && listOut_) return true;
        try {
            listIn_ = std::make_unique<RtMidiIn>(api_, kListingClientName);
            listOut_ = std::make_unique<RtMidiOut>(api_, kListingClientName);
            listIn_->setErrorCallback(&quiet);
            listOut_->setErrorCallback(&quiet);
            return true;
        } catch (const RtMidiError& e) {
            listIn_.reset();
            listOut_.reset();
            error = e.getMessage();
            return false;
        }
    }

    // JACK names the direction from the port's side: a destination is a port that takes input,
    // hence JackPortIsInput. For ALSA, listOut_ is used unchecked, so available() must have
    // returned true before.
    std::vector<BackendPort> destinations() override {
        if (api_ == RtMidi::UNIX_JACK) return jackPorts(JackPortIsInput);
        return alsaPorts(*listOut_);
    }
    std::vector<BackendPort> sources() override {
        if (api_ == RtMidi::UNIX_JACK) return jackPorts(JackPortIsOutput);
        return alsaPorts(*listIn_);
    }

    std::unique_ptr<BackendOutput> openOutput(const BackendPort& destination,
                                              const std::string& clientName,
                                              const std::string& portName) override {
        if (api_ == RtMidi::UNIX_JACK) return openJackOutput(destination.key, clientName, portName);
        try {
            auto out = std::make_unique<RtMidiOut>(api_, clientName);
            out->setErrorCallback(&quiet);
            if (!openByName(*out, destination.key, portName)) return nullptr;
            return std::make_unique<RtOutput>(std::move(out));
        } catch (const RtMidiError&) {
            return nullptr;
        }
    }

    std::unique_ptr<BackendInput> openInput(const BackendPort& source,
                                            const std::string& clientName,
                                            const std::string& portName,
                                            ListHandler handler) override {
        try {
            auto in = std::make_unique<RtMidiIn>(api_, clientName, 1024);
            in->setErrorCallback(&quiet);
            in->ignoreTypes(false, true, true); // SysEx in; clock and active sensing out
            // The callback goes in before the port opens: RtMidi's thread
            // reads it once a port exists, with no lock between the two.
            RtMidiIn& port = *in;
            // `input` now owns the RtMidiIn, and `port` still refers to the same heap object. If
            // the port cannot be opened, returning destroys `input`, which also ends its reader
            // thread.
            auto input = std::make_unique<RtInput>(std::move(in), std::move(handler));
            if (!openByName(port, source.key, portName)) return nullptr;
            return input;
        } catch (const RtMidiError&) {
            return nullptr;
        }
    }

    // Nothing here reports that ports came or went, so the caller has to compare the lists from
    // time to time.
    bool needsPolling() const override { return true; }

private:
    template <typename Port>
    static std::vector<BackendPort> alsaPorts(Port& port) {
        std::vector<BackendPort> out;
        try {
            const unsigned count = port.getPortCount();
            for (unsigned i = 0; i < count; ++i) {
                const std::string full = port.getPortName(i);
                // A port that vanishes between the count and this call has an empty name and is
                // skipped.
                if (full.empty()) continue;
                // The key is the full name with its numbers, so two equal devices, "Synth 20:0"
                // and "Synth 24:0", can be opened separately although both are shown as "Synth".
                out.push_back({full, alsaDisplayName(full), ownerOf(full)});
            }
        } catch (const RtMidiError&) {
        }
        return out;
    }

    // Runs on a thread of JACK, where the client must not be closed. It only sets the flag; the
    // next jackAvailable closes the dead client and opens a new one.
    static void jackShutdown(void* self) {
        static_cast<RtMidiBackend*>(self)->jackDown_.store(true);
    }

    bool jackAvailable(std::string& error) {
        if (jack_ && jackDown_.load()) {
            jack_client_close(jack_);
            jack_ = nullptr;
        }
        if (jack_) return true;
        jack_set_error_function(quietJack);
        jack_set_info_function(quietJack);
        jack_status_t status{};
        // Without JackNoStartServer, merely asking for the ports could launch a server.
        jack_ = jack_client_open(kListingClientName, JackNoStartServer, &status);
        if (!jack_) {
            error = "no JACK server is running";
            return false;
        }
        // Cleared before the shutdown callback is registered, or a shutdown reported in between
        // would be erased. JACK in turn wants its callbacks registered before the client is
        // activated.
        jackDown_.store(false);
        jack_on_shutdown(jack_, &RtMidiBackend::jackShutdown, this);
        if (jack_activate(jack_) != 0) {
            jack_client_close(jack_);
            jack_ = nullptr;
            error = "the JACK client could not start";
            return false;
        }
        return true;
    }

    std::vector<BackendPort> jackPorts(unsigned long flags) {
        std::vector<BackendPort> out;
        if (!jack_ || jackDown_.load()) return out;
        const char** names = jack_get_ports(jack_, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
        // JACK returns null, not an empty array, when no port matches. Otherwise the array belongs
        // to the caller, and the names are copied before jack_free.
        if (!names) return out;
        for (const char** n = names; *n; ++n) {
            const std::string full = *n;
            out.push_back({full, jackDisplayName(full), ownerOf(full)});
        }
        jack_free(names);
        return out;
    }

    RtMidi::Api api_;
    std::unique_ptr<RtMidiIn> listIn_;
    std::unique_ptr<RtMidiOut> listOut_;
    // Not guarded by a lock, so available() and the list calls must not overlap; only jackDown_ is
    // shared with JACK's thread.
    jack_client_t* jack_ = nullptr;
    std::atomic<bool> jackDown_{false};
};

} // namespace

// Creating a back end connects to nothing yet; available() does that.
std::unique_ptr<Backend> makeAlsaBackend() {
    return std::make_unique<RtMidiBackend>(RtMidi::LINUX_ALSA);
}

std::unique_ptr<Backend> makeJackBackend() {
    return std::make_unique<RtMidiBackend>(RtMidi::UNIX_JACK);
}

} // namespace midi
