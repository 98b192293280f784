// The direct port: the model's MIDI client and ports, the endpoint lists, the
// choice of the port's destination and source, and the reader that turns the
// input port's event lists into complete SysEx messages.
#include "model/RemoteModel.h"

#include "foundation/MainQueue.h"
#include "midi/MidiClient.h"
#include "midi/UmpBytes.h"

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
    std::uint64_t droppedInput = 0; // complete messages the full inbox refused
    std::uint64_t droppedSysex = 0; // the reader's count of overlong messages

    // MIDI thread only.
    midi::UmpByteReader reader{kMaxInputSysex};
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
    // Channel and system messages on the direct port are not ours: SysEx only.
    ports->reader.read(list, [&](std::span<const std::uint8_t> message) {
        if (message.front() == 0xF0) complete.emplace_back(message.begin(), message.end());
    });
    bool post = false;
    {
        std::lock_guard lock(ports->inboxMutex);
        ports->droppedSysex = ports->reader.droppedSysex();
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

std::uint64_t RemoteModel::droppedInputCount() const {
    if (!midi_) return 0;
    std::lock_guard lock(midi_->inboxMutex);
    return midi_->droppedInput + midi_->droppedSysex;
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
