// The direct port: the model's MIDI client and ports, the endpoint lists, the
// choice of the port's destination and source, and the reader that turns the
// input port's event lists into complete SysEx messages.
#include "model/RemoteModel.h"

#include "foundation/MainQueue.h"
#include "midi/MidiClient.h"

#include <deque>
#include <mutex>

namespace {

constexpr const char* kClientName = "Tessel";
constexpr const char* kOutputPortName = "Out";
constexpr const char* kInputPortName = "In";

// What one incoming SysEx may hold; a longer message is dropped whole.
constexpr std::size_t kMaxInputSysex = 8192;
// Complete messages waiting for the main queue; more are dropped (and
// counted) until the main queue has taken some.
constexpr std::size_t kMaxWaitingInput = 256;
// Messages the main queue handles in one turn before it lets other work run.
constexpr std::size_t kInputSlice = 32;

} // namespace

struct RemoteModel::MidiPorts {
    std::unique_ptr<midi::Client> client;
    std::unique_ptr<midi::OutputPort> out;
    std::unique_ptr<midi::InputPort> in;

    // Input: filled on the MIDI thread, emptied on the main thread.
    std::mutex inboxMutex;
    std::deque<Bytes> inbox;
    bool drainPosted = false;
    std::uint64_t droppedInput = 0;
    bool overlong = false; // the SysEx being collected passed the limit
};

void RemoteModel::setUpMIDI() {
    if (client_ != 0) return;
    std::weak_ptr<RemoteModel> weak = weak_from_this();
    auto ports = std::make_shared<MidiPorts>();
    ports->client = midi::Client::create(kClientName, [weak] {
        foundation::MainQueue::shared().async([weak] {
            if (auto model = weak.lock()) model->refreshEndpoints();
        });
    });
    if (!ports->client) {
        status.set("MIDI client failed");
        return;
    }
    client_ = 1;
    ports->out = ports->client->createOutputPort(kOutputPortName);
    ports->in = ports->client->createInputPort(kInputPortName, [weak](const midi::EventList& list) {
        if (auto model = weak.lock()) model->readEventList(list);
    });
    outPort_ = ports->out ? 1 : 0;
    inPort_ = ports->in ? 1 : 0;
    midi_ = std::move(ports);
    if (eventListOutput) return refreshEndpoints(); // the owner has its own output
    eventListOutput = [weak](const std::vector<std::uint32_t>& words) {
        auto model = weak.lock();
        if (!model || !model->midi_ || !model->midi_->out) return true; // nowhere to go
        return model->midi_->out->send(model->selectedDestination.get(),
                                       midi::EventList{{{0, words}}});
    };
    refreshEndpoints();
}

void RemoteModel::refreshEndpoints() {
    auto list = [](const std::vector<midi::Endpoint>& endpoints) {
        std::vector<Endpoint> out;
        out.reserve(endpoints.size());
        for (const auto& e : endpoints)
            out.push_back({e.id, e.name});
        return out;
    };
    destinations.set(list(midi::destinations()));
    sources.set(list(midi::sources()));
    // An empty port name selects nothing, not even a nameless port.
    auto find = [this](const std::vector<Endpoint>& endpoints) -> std::uint32_t {
        if (directPort.get().empty()) return 0;
        for (const auto& e : endpoints)
            if (e.name == directPort.get()) return e.id;
        return 0;
    };
    const std::uint32_t destination = find(destinations.get());
    if (destination != selectedDestination.get()) selectedDestination.set(destination);
    const std::uint32_t source = find(sources.get());
    if (source != selectedSource.get()) selectedSource.set(source);
}

bool RemoteModel::canSendDirect() const {
    return !directPort.get().empty();
}

std::vector<std::string> RemoteModel::duplexPortNames() const {
    std::vector<std::string> names;
    for (const auto& d : destinations.get()) {
        for (const auto& s : sources.get()) {
            if (s.name == d.name) {
                names.push_back(d.name);
                break;
            }
        }
    }
    return names;
}

std::string RemoteModel::selectedDestinationName() const {
    for (const auto& e : destinations.get())
        if (e.id == selectedDestination.get()) return e.name;
    return {};
}

std::string RemoteModel::selectedSourceName() const {
    for (const auto& e : sources.get())
        if (e.id == selectedSource.get()) return e.name;
    return {};
}

void RemoteModel::reconnectInput() {
    if (!midi_ || !midi_->in) {
        connectedSource_ = 0;
        return;
    }
    if (connectedSource_ != 0) midi_->in->disconnectSource(connectedSource_);
    connectedSource_ = selectedSource.get();
    if (connectedSource_ != 0) midi_->in->connectSource(connectedSource_);
}

void RemoteModel::readEventList(const midi::EventList& list) {
    MidiPorts* ports = midi_.get();
    if (!ports) return;
    std::vector<Bytes> complete;
    for (const auto& packet : list.packets) {
        const auto& words = packet.words;
        std::size_t at = 0;
        while (at < words.size()) {
            const std::uint32_t w = words[at];
            const unsigned type = midi::umpMessageType(w);
            if (type == 5) {
                at += 4;
                continue;
            }
            if (type == 4) {
                at += 2;
                continue;
            }
            if (type != 3) {
                at += 1; // channel and system messages on the direct port are not ours
                continue;
            }
            if (at + 1 >= words.size()) break;
            const std::uint32_t w2 = words[at + 1];
            const std::uint8_t data[6] = {static_cast<std::uint8_t>((w >> 8) & 0x7F),
                                          static_cast<std::uint8_t>(w & 0x7F),
                                          static_cast<std::uint8_t>((w2 >> 24) & 0x7F),
                                          static_cast<std::uint8_t>((w2 >> 16) & 0x7F),
                                          static_cast<std::uint8_t>((w2 >> 8) & 0x7F),
                                          static_cast<std::uint8_t>(w2 & 0x7F)};
            const std::uint32_t sysexStatus = (w >> 20) & 0x0F;
            const std::size_t count = std::min<std::size_t>((w >> 16) & 0x0F, 6);
            if (sysexStatus == 0 || sysexStatus == 1) {
                inputSysex_.assign(1, 0xF0);
                ports->overlong = false;
            }
            if (!ports->overlong) {
                if (inputSysex_.size() + count + 1 > kMaxInputSysex) {
                    ports->overlong = true;
                    inputSysex_.clear();
                } else {
                    inputSysex_.insert(inputSysex_.end(), data, data + count);
                }
            }
            if (sysexStatus == 0 || sysexStatus == 3) {
                if (!ports->overlong && !inputSysex_.empty() && inputSysex_.front() == 0xF0) {
                    inputSysex_.push_back(0xF7);
                    complete.push_back(inputSysex_);
                } else if (ports->overlong) {
                    std::lock_guard lock(ports->inboxMutex);
                    ++ports->droppedInput;
                }
                inputSysex_.clear();
                ports->overlong = false;
            }
            at += 2;
        }
    }
    if (complete.empty()) return;
    bool post = false;
    {
        std::lock_guard lock(ports->inboxMutex);
        for (auto& message : complete) {
            if (ports->inbox.size() >= kMaxWaitingInput) {
                ++ports->droppedInput;
                continue;
            }
            ports->inbox.push_back(std::move(message));
        }
        post = !ports->drainPosted && !ports->inbox.empty();
        if (post) ports->drainPosted = true;
    }
    if (post) {
        std::weak_ptr<RemoteModel> weak = weak_from_this();
        foundation::MainQueue::shared().async([weak] {
            if (auto model = weak.lock()) model->drainInput();
        });
    }
}

void RemoteModel::drainInput() {
    if (!midi_) return;
    std::vector<Bytes> slice;
    bool more = false;
    {
        std::lock_guard lock(midi_->inboxMutex);
        while (!midi_->inbox.empty() && slice.size() < kInputSlice) {
            slice.push_back(std::move(midi_->inbox.front()));
            midi_->inbox.pop_front();
        }
        more = !midi_->inbox.empty();
        midi_->drainPosted = more;
    }
    for (const auto& message : slice)
        handleSysex(message);
    if (more) {
        std::weak_ptr<RemoteModel> weak = weak_from_this();
        foundation::MainQueue::shared().async([weak] {
            if (auto model = weak.lock()) model->drainInput();
        });
    }
}

// With no destination selected the words are dropped.
bool RemoteModel::sendEventList(const std::vector<std::uint32_t>& words) {
    if (words.empty() || selectedDestination.get() == 0 || !eventListOutput) return true;
    return eventListOutput(words);
}
