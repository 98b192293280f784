#pragma once

#include "WaitUntil.h"

#include "midi/MidiClient.h"
#include "midi/UmpBytes.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vorn::testing {

// An input and an output port of a client, for a test against a synthesizer
// that sends back whatever it gets: what the input port receives is kept as
// byte messages.
class MidiEchoPorts {
public:
    using Bytes = std::vector<std::uint8_t>;

    explicit MidiEchoPorts(midi::Client& client)
        : in_(client.createInputPort("In",
                                     [this](const midi::EventList& list) {
                                         std::lock_guard lock(mutex_);
                                         reader_.read(list, [&](std::span<const std::uint8_t> b) {
                                             received_.emplace_back(b.begin(), b.end());
                                         });
                                     })),
          out_(client.createOutputPort("Out")) {}
    ~MidiEchoPorts() {
        in_.reset(); // no more deliveries
        out_.reset();
    }
    MidiEchoPorts(const MidiEchoPorts&) = delete;
    MidiEchoPorts& operator=(const MidiEchoPorts&) = delete;

    bool connectSource(midi::EndpointRef source) { return in_->connectSource(source); }
    bool send(midi::EndpointRef destination, const midi::EventList& list) {
        return out_->send(destination, list);
    }

    // A connection may carry nothing at first: pings `destination` until the
    // first echo comes back, or `limit` has passed.
    bool pingUntilEchoed(midi::EndpointRef destination, std::chrono::milliseconds limit) {
        return waitUntil(
            [&] {
                out_->send(destination, midi::eventListFromBytes(kPing));
                std::lock_guard lock(mutex_);
                return !received_.empty();
            },
            limit);
    }

    // What came back, in order, without the pings (late ones included).
    std::vector<Bytes> answers() {
        std::lock_guard lock(mutex_);
        std::vector<Bytes> kept;
        for (const Bytes& b : received_)
            if (b != kPing) kept.push_back(b);
        return kept;
    }

private:
    inline static const Bytes kPing = {0xB0, 16, 0};

    std::mutex mutex_;
    std::vector<Bytes> received_;
    midi::UmpByteReader reader_;
    std::unique_ptr<midi::InputPort> in_;
    std::unique_ptr<midi::OutputPort> out_;
};

} // namespace vorn::testing
