/*
 * Keeps MIDI ports that exist only inside the process and offers them as a back end. All of them
 * live in one shared world behind a mutex, which the virtualports functions change and the back
 * end's objects read. A sent message goes straight to the destination's receiver, and an emitted
 * one to the handlers of the inputs open on that source, both on the calling thread. Neither is
 * called with the world's mutex held.
 */
#include "midi/VirtualMidi.h"

#include "midi/MidiBackend.h"
#include "midi/UmpBytes.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace midi {

// Called after the world's mutex is released, so that whoever hears of the change may list the
// ports, which locks it again.
void notifyPortsChanged();

namespace {

// One input connection to a virtual source; delivery and closing exclude each other.
struct Listener {
    // Held while the handler runs, so the handler must not close its own input or ask for
    // listenerCount of its source: both lock this mutex again.
    std::mutex mutex;
    ListHandler handler;
    bool open = true;
};

// `receiver` is used by destinations only and `listeners` by sources only. The listeners are weak,
// so a port does not keep a closed input's handler alive.
struct VirtualPort {
    std::uint64_t handle;
    bool destination;
    std::string name;
    virtualports::Receiver receiver;
    std::vector<std::weak_ptr<Listener>> listeners;
};

struct VirtualWorld {
    std::mutex mutex;
    // Incremented before use, so the first port gets 1 and 0 stays free.
    std::uint64_t nextHandle = 0;
    std::vector<VirtualPort> ports;
    bool clientCreationFails = false;

    static VirtualWorld& shared() {
        static VirtualWorld world;
        return world;
    }
    // The caller must hold the mutex and drop the pointer before unlocking, because adding or
    // removing a port moves the vector's elements.
    VirtualPort* find(std::uint64_t handle) {
        for (auto& p : ports)
            if (p.handle == handle) return &p;
        return nullptr;
    }
};

std::string keyOf(std::uint64_t handle) {
    return std::to_string(handle);
}

class VirtualOutput final : public BackendOutput {
public:
    explicit VirtualOutput(std::uint64_t handle) : handle_(handle) {}
    bool send(std::span<const std::uint8_t> message) override {
        // The handle is looked up for each message, so sending fails once the port is removed. The
        // receiver is copied and called after unlocking, and may therefore add or remove ports
        // itself. A destination without a receiver accepts messages and discards them.
        virtualports::Receiver receiver;
        {
            auto& world = VirtualWorld::shared();
            std::lock_guard lock(world.mutex);
            VirtualPort* port = world.find(handle_);
            if (!port) return false;
            receiver = port->receiver;
        }
        if (receiver) receiver(message);
        return true;
    }

private:
    std::uint64_t handle_;
};

class VirtualInput final : public BackendInput {
public:
    explicit VirtualInput(std::shared_ptr<Listener> listener) : listener_(std::move(listener)) {}
    // Waits for a handler that is running on another thread. After that, an emitList that still
    // holds the listener finds `open` false, so the handler is not called once the input is gone.
    ~VirtualInput() override {
        std::lock_guard lock(listener_->mutex);
        listener_->open = false;
    }

private:
    std::shared_ptr<Listener> listener_;
};

class VirtualBackend final : public Backend {
public:
    bool available(std::string& error) override {
        auto& world = VirtualWorld::shared();
        std::lock_guard lock(world.mutex);
        if (world.clientCreationFails) {
            error = "no MIDI service";
            return false;
        }
        return true;
    }
    std::vector<BackendPort> destinations() override { return list(true); }
    std::vector<BackendPort> sources() override { return list(false); }

    std::unique_ptr<BackendOutput> openOutput(const BackendPort& destination, const std::string&,
                                              const std::string&) override {
        // Always succeeds for a key made by keyOf; whether the port still exists shows only in
        // send.
        return std::make_unique<VirtualOutput>(std::stoull(destination.key));
    }

    std::unique_ptr<BackendInput> openInput(const BackendPort& source, const std::string&,
                                            const std::string&, ListHandler handler) override {
        auto& world = VirtualWorld::shared();
        std::lock_guard lock(world.mutex);
        VirtualPort* port = world.find(std::stoull(source.key));
        // Only a source can be listened to, so a destination's key fails just like that of a
        // removed port.
        if (!port || port->destination) return nullptr;
        auto listener = std::make_shared<Listener>();
        listener->handler = std::move(handler);
        port->listeners.push_back(listener);
        return std::make_unique<VirtualInput>(std::move(listener));
    }

    // Adding, removing and resetting ports announce the change themselves.
    bool needsPolling() const override { return false; }

private:
    static std::vector<BackendPort> list(bool destination) {
        auto& world = VirtualWorld::shared();
        std::lock_guard lock(world.mutex);
        std::vector<BackendPort> out;
        for (const auto& p : world.ports)
            if (p.destination == destination) out.push_back({keyOf(p.handle), p.name, {}});
        return out;
    }
};

std::uint64_t addPort(const std::string& name, bool destination, virtualports::Receiver receiver) {
    std::uint64_t handle = 0;
    {
        auto& world = VirtualWorld::shared();
        std::lock_guard lock(world.mutex);
        handle = ++world.nextHandle;
        world.ports.push_back({handle, destination, name, std::move(receiver), {}});
    }
    // Outside the block above, as the mutex must be free by now.
    notifyPortsChanged();
    return handle;
}

} // namespace

std::unique_ptr<Backend> makeVirtualBackend() {
    return std::make_unique<VirtualBackend>();
}

namespace virtualports {

std::uint64_t addDestination(const std::string& name, Receiver receiver) {
    return addPort(name, true, std::move(receiver));
}

std::uint64_t addSource(const std::string& name) {
    return addPort(name, false, {});
}

void emitList(std::uint64_t source, const EventList& list) {
    // Copies strong references under the world's lock and calls the handlers after it, so that a
    // handler may change ports. A source removed in the meantime still delivers this list to the
    // listeners already collected.
    std::vector<std::shared_ptr<Listener>> listeners;
    {
        auto& world = VirtualWorld::shared();
        std::lock_guard lock(world.mutex);
        VirtualPort* port = world.find(source);
        if (!port) return;
        // Closed inputs leave expired entries behind, which are cleared out here.
        std::erase_if(port->listeners, [](const auto& l) { return l.expired(); });
        for (const auto& weak : port->listeners)
            if (auto l = weak.lock()) listeners.push_back(std::move(l));
    }
    for (const auto& listener : listeners) {
        // Also keeps two threads emitting at once from running the same handler together.
        std::lock_guard lock(listener->mutex);
        if (listener->open && listener->handler) listener->handler(list);
    }
}

void emit(std::uint64_t source, std::span<const std::uint8_t> message) {
    // Bytes that are not one complete message become an empty list, and the handlers are called
    // with that list as well.
    emitList(source, eventListFromBytes(message));
}

void remove(std::uint64_t handle) {
    {
        auto& world = VirtualWorld::shared();
        std::lock_guard lock(world.mutex);
        // Inputs open on the port stay open but receive nothing more. An unknown handle removes
        // nothing, yet the change is still announced.
        std::erase_if(world.ports, [handle](const VirtualPort& p) { return p.handle == handle; });
    }
    notifyPortsChanged();
}

void reset() {
    {
        auto& world = VirtualWorld::shared();
        std::lock_guard lock(world.mutex);
        // nextHandle goes on counting, so a handle from before the reset cannot name a new port.
        world.ports.clear();
        world.clientCreationFails = false;
    }
    notifyPortsChanged();
}

void setClientCreationFails(bool fails) {
    auto& world = VirtualWorld::shared();
    std::lock_guard lock(world.mutex);
    // Takes effect at the next available(); ports and open connections stay as they are.
    world.clientCreationFails = fails;
}

std::size_t listenerCount(std::uint64_t source) {
    auto& world = VirtualWorld::shared();
    std::lock_guard lock(world.mutex);
    VirtualPort* port = world.find(source);
    if (!port) return 0;
    return static_cast<std::size_t>(
        std::count_if(port->listeners.begin(), port->listeners.end(), [](const auto& weak) {
            auto l = weak.lock();
            if (!l) return false;
            // The world's mutex is taken first and the listener's second. The call waits here
            // while that listener's handler is running.
            std::lock_guard g(l->mutex);
            return l->open;
        }));
}

} // namespace virtualports
} // namespace midi
