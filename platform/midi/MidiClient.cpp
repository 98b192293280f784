/*
 * Turns the back end's port lists into numbered endpoints and opens connections to them for output
 * and input ports. Lookups and refreshes go through one shared Layer, under its mutex. Changes
 * that the poller or notifyPortsChanged finds are passed to the clients' notifications with the
 * mutex released. An OutputPort opens its connection when a send first needs it and keeps it for
 * later sends to the same port, while an InputPort holds one connection per source.
 */
#include "midi/MidiClient.h"

#include "midi/MidiBackend.h"
#include "midi/UmpBytes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace midi {

// The process's one back end, the identifiers it gave out, its clients and
// the thread that polls the port lists for back ends without change callbacks.
struct Layer {
    // Not recursive, and held while the back end lists or opens ports, so a back end must not call
    // notifyPortsChanged from inside those calls.
    std::mutex mutex;
    BackendKind kind = BackendKind::alsa;
    bool chosen = false;           // the back end can no longer change
    bool explicitlyChosen = false; // the program chose it
    std::unique_ptr<Backend> backend;
    // Raised before use, so the first identifier is 1 and 0 stays free to mean no endpoint.
    EndpointRef nextId = 0;
    std::map<std::string, EndpointRef> destinationIds;
    std::map<std::string, EndpointRef> sourceIds;
    std::vector<std::pair<Endpoint, BackendPort>> destinations;
    std::vector<std::pair<Endpoint, BackendPort>> sources;
    std::set<Client*> clients;

    std::thread poller;
    std::condition_variable pollWake;
    bool pollStop = false;

    static Layer& shared() {
        static Layer layer; // lives as long as the process
        return layer;
    }

    // Caller holds `mutex`. Unless the program chose, VORN_MIDI_BACKEND=jack
    // in the environment picks JACK MIDI; the ALSA sequencer is the default.
    Backend& backendLocked() {
        // The environment counts only at first use and without an earlier choice: after
        // chooseBackend(BackendKind::alsa), a value of "jack" changes nothing.
        if (!chosen && !explicitlyChosen) {
            const char* wanted = std::getenv("VORN_MIDI_BACKEND");
            if (wanted && std::string(wanted) == "jack") kind = BackendKind::jack;
        }
        chosen = true;
        if (!backend) {
            switch (kind) {
            case BackendKind::alsa:
                backend = makeAlsaBackend();
                break;
            case BackendKind::jack:
                backend = makeJackBackend();
                break;
            case BackendKind::virtualPorts:
                backend = makeVirtualBackend();
                break;
            }
        }
        return *backend;
    }

    // Caller holds `mutex`. Ownership goes by client name alone; a port with no known owner counts
    // as another program's.
    bool ownPort(const BackendPort& port) const {
        if (port.owner.empty()) return false;
        for (const Client* c : clients)
            if (c->name() == port.owner) return true;
        return false;
    }

    // Caller holds `mutex`. Reads the lists anew; identifiers stay with the
    // ports that remain, and vanished ports' identifiers are retired.
    bool refreshLocked() {
        Backend& b = backendLocked();
        std::string error;
        // An unavailable back end is treated as having no ports: both lists become empty and their
        // identifiers are retired.
        const bool up = b.available(error);
        auto rebuild = [&](std::vector<BackendPort> ports, std::map<std::string, EndpointRef>& ids,
                           std::vector<std::pair<Endpoint, BackendPort>>& out) {
            std::map<std::string, EndpointRef> kept;
            std::vector<std::pair<Endpoint, BackendPort>> list;
            for (BackendPort& port : ports) {
                if (ownPort(port) || kept.count(port.key)) continue;
                auto found = ids.find(port.key);
                // Say keys A and B hold 1 and 2: if B is gone at one refresh and back at a later
                // one, it gets 3, while A keeps 1.
                const EndpointRef id = found != ids.end() ? found->second : ++nextId;
                kept[port.key] = id;
                list.push_back({Endpoint{id, port.name}, std::move(port)});
            }
            ids = std::move(kept);
            // Compares names and order as well as keys, so a renamed or moved port counts as a
            // change although its identifier stays.
            const bool changed = list != out;
            out = std::move(list);
            return changed;
        };
        // Both results are stored first, since `||` on the calls themselves would skip the sources
        // whenever the destinations had changed.
        const bool d = rebuild(up ? b.destinations() : std::vector<BackendPort>{}, destinationIds,
                               destinations);
        const bool s = rebuild(up ? b.sources() : std::vector<BackendPort>{}, sourceIds, sources);
        return d || s;
    }

    // Entered and left with the lock held. The callbacks are copied and run unlocked, because one
    // that calls destinations() would otherwise block on a mutex its own thread holds.
    void notifyAll(std::unique_lock<std::mutex>& lock) {
        std::vector<Client::Notification> calls;
        for (Client* c : clients)
            if (c->notification_) calls.push_back(c->notification_);
        lock.unlock();
        for (auto& call : calls)
            call();
        lock.lock();
    }

    // Any thread: the back end says its ports changed.
    void portsChanged() {
        std::unique_lock lock(mutex);
        if (clients.empty()) return;
        if (refreshLocked()) notifyAll(lock);
    }

    void startPollingLocked() {
        // A joinable poller means polling already runs, so a further client does not start a
        // second thread.
        if (poller.joinable() || !backendLocked().needsPolling()) return;
        pollStop = false;
        poller = std::thread([this] {
            std::unique_lock lock(mutex);
            while (!pollStop) {
                pollWake.wait_for(lock, std::chrono::seconds(1), [this] { return pollStop; });
                if (pollStop) break;
                if (refreshLocked()) notifyAll(lock);
            }
        });
    }

    // The poller needs the mutex to see `pollStop` and leave its loop, so the join happens
    // unlocked. Moving the thread out first means another caller in the meantime finds nothing to
    // join.
    void stopPolling(std::unique_lock<std::mutex>& lock) {
        if (!poller.joinable()) return;
        pollStop = true;
        pollWake.notify_all();
        std::thread t = std::move(poller);
        lock.unlock();
        t.join();
        lock.lock();
    }

    // Destroying a std::thread that is still joinable ends the program, so the poller is joined
    // before the members go.
    ~Layer() {
        std::unique_lock lock(mutex);
        stopPolling(lock);
    }

    // Caller holds `mutex`. Searches the lists as they are and reads them anew only on a miss. The
    // result is a copy, so it outlasts a later refresh that replaces the lists.
    std::optional<BackendPort> findLocked(EndpointRef id, bool destination) {
        auto search = [&]() -> std::optional<BackendPort> {
            for (const auto& [endpoint, port] : destination ? destinations : sources)
                if (endpoint.id == id) return port;
            return std::nullopt;
        };
        if (id == 0) return std::nullopt;
        if (auto port = search()) return port;
        refreshLocked();
        return search();
    }
};

void notifyPortsChanged() {
    Layer::shared().portsChanged();
}

// Before the first use the last call wins; afterwards nothing changes, and the result tells
// whether `kind` is the one in use.
bool chooseBackend(BackendKind kind) {
    Layer& layer = Layer::shared();
    std::lock_guard lock(layer.mutex);
    if (layer.chosen) return layer.kind == kind;
    layer.kind = kind;
    layer.explicitlyChosen = true;
    return true;
}

BackendKind chosenBackend() {
    Layer& layer = Layer::shared();
    std::lock_guard lock(layer.mutex);
    return layer.kind;
}

std::vector<Endpoint> destinations() {
    Layer& layer = Layer::shared();
    std::lock_guard lock(layer.mutex);
    layer.refreshLocked();
    std::vector<Endpoint> out;
    for (const auto& entry : layer.destinations)
        out.push_back(entry.first);
    return out;
}

std::vector<Endpoint> sources() {
    Layer& layer = Layer::shared();
    std::lock_guard lock(layer.mutex);
    layer.refreshLocked();
    std::vector<Endpoint> out;
    for (const auto& entry : layer.sources)
        out.push_back(entry.first);
    return out;
}

Client::Client(std::string name, Notification notification)
    : name_(std::move(name)), notification_(std::move(notification)) {}

std::unique_ptr<Client> Client::create(const std::string& name, Notification notification,
                                       std::string* error) {
    Layer& layer = Layer::shared();
    std::unique_lock lock(layer.mutex);
    std::string why;
    if (!layer.backendLocked().available(why)) {
        if (error) *error = why;
        return nullptr;
    }
    std::unique_ptr<Client> client(new Client(name, std::move(notification)));
    // Registered before the refresh, so that `ownPort` knows this name and leaves out the client's
    // own ports.
    layer.clients.insert(client.get());
    layer.refreshLocked();
    layer.startPollingLocked();
    return client;
}

Client::~Client() {
    Layer& layer = Layer::shared();
    std::unique_lock lock(layer.mutex);
    layer.clients.erase(this);
    if (layer.clients.empty()) layer.stopPolling(lock);
}

std::unique_ptr<OutputPort> Client::createOutputPort(const std::string& name) {
    return std::unique_ptr<OutputPort>(new OutputPort(*this, name));
}

std::unique_ptr<InputPort> Client::createInputPort(const std::string& name, ReadHandler handler) {
    return std::unique_ptr<InputPort>(new InputPort(*this, name, std::move(handler)));
}

struct OutputPort::State {
    std::string clientName;
    std::string name;
    std::string openKey;
    std::unique_ptr<BackendOutput> connection;
    UmpByteReader reader;
};

OutputPort::OutputPort(Client& client, std::string name) : state_(std::make_unique<State>()) {
    state_->clientName = client.name();
    state_->name = std::move(name);
}

OutputPort::~OutputPort() = default;

bool OutputPort::send(EndpointRef destination, const EventList& list) {
    Layer& layer = Layer::shared();
    {
        std::lock_guard lock(layer.mutex);
        const auto port = layer.findLocked(destination, true);
        if (!port) return false;
        // Opens anew when the destination differs from the last one or the server went away, so
        // alternating between two destinations opens a connection at each send.
        if (!state_->connection || state_->openKey != port->key || !state_->connection->usable()) {
            // The old connection is closed before the new one is opened. If that opening fails,
            // there is no connection left and the next send tries again.
            state_->connection.reset();
            state_->openKey.clear();
            state_->connection =
                layer.backendLocked().openOutput(*port, state_->clientName, state_->name);
            if (!state_->connection) return false;
            state_->openKey = port->key;
        }
    }
    // After a refusal the list's later messages are not sent either, so that
    // none overtakes the refused one when it is offered again.
    bool ok = true;
    // If the reader's count of dropped messages rises during this list, say from 2 to 3, the
    // result is false even when the back end took the rest.
    const std::uint64_t tooLong = state_->reader.droppedSysex();
    state_->reader.read(list, [&](std::span<const std::uint8_t> message) {
        if (ok) ok = state_->connection->send(message);
    });
    return ok && state_->reader.droppedSysex() == tooLong;
}

struct InputPort::State {
    std::string clientName;
    std::string name;
    Client::ReadHandler handler;
    std::map<EndpointRef, std::unique_ptr<BackendInput>> connections;
};

InputPort::InputPort(Client& client, std::string name, Client::ReadHandler handler)
    : state_(std::make_unique<State>()) {
    state_->clientName = client.name();
    state_->name = std::move(name);
    state_->handler = std::move(handler);
}

InputPort::~InputPort() {
    state_->connections.clear(); // stops delivery before the handler goes
}

bool InputPort::connectSource(EndpointRef source) {
    Layer& layer = Layer::shared();
    std::lock_guard lock(layer.mutex);
    if (state_->connections.count(source)) return true;
    const auto port = layer.findLocked(source, false);
    if (!port) return false;
    // The lambda owns a copy of the handler, so delivery does not reach into `state_`.
    auto connection =
        layer.backendLocked().openInput(*port, state_->clientName, state_->name,
                                        [handler = state_->handler](const EventList& list) {
                                            if (handler) handler(list);
                                        });
    if (!connection) return false;
    state_->connections[source] = std::move(connection);
    return true;
}

// Goes by identifier alone, so a source whose port has vanished can still be disconnected; one
// that is not connected is ignored.
void InputPort::disconnectSource(EndpointRef source) {
    std::unique_ptr<BackendInput> closing;
    {
        Layer& layer = Layer::shared();
        std::lock_guard lock(layer.mutex);
        auto found = state_->connections.find(source);
        if (found == state_->connections.end()) return;
        closing = std::move(found->second);
        state_->connections.erase(found);
    }
    // Closed outside the lock: a back end's delivery thread may be waiting for it.
}

// In ascending order of identifier, as the map keeps them, which need not be the order of
// connecting.
std::vector<EndpointRef> InputPort::connectedSources() const {
    std::vector<EndpointRef> out;
    for (const auto& entry : state_->connections)
        out.push_back(entry.first);
    return out;
}

} // namespace midi
