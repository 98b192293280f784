#pragma once

#include "midi/MidiEventList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The computer's MIDI ports, as the editor's model uses them: a client with a
// notification callback, an output and an input port, the system's
// destinations and sources with display names and identifiers, and event lists
// of Universal MIDI Packets (MIDI 1.0 protocol).
//
// On Linux the ports of the system are those of one back end, chosen once per
// process before the first client: the ALSA sequencer (default), JACK, or an
// in-process set of virtual ports for tests. A back-end connection to a
// destination or source opens only while it is used, so a client that never
// chooses a port opens nothing. The ports of this process are not endpoints.
namespace midi {

// Identifies a destination or source while it exists; never reused. 0: none.
using EndpointRef = std::uint32_t;

struct Endpoint {
    EndpointRef id = 0;
    std::string name; // both directions of a device show the same name
    friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

enum class BackendKind { alsa, jack, virtualPorts };

// Before the first client of the process: false (and no change) once a
// client exists or the lists were read. Without a choice the environment's
// VORN_MIDI_BACKEND ("jack" or "alsa") decides, else the ALSA sequencer.
bool chooseBackend(BackendKind kind);
BackendKind chosenBackend();

// Any thread. The system's destinations and sources now, in the system's
// order. Empty when the back end is not available.
std::vector<Endpoint> destinations();
std::vector<Endpoint> sources();

class OutputPort;
class InputPort;

class Client {
public:
    // Runs on a thread of the layer whenever ports were added, removed or
    // renamed. It should only hand the news to the main queue.
    using Notification = std::function<void()>;
    // Runs on a thread of the layer with what a connected source sent.
    using ReadHandler = std::function<void(const EventList& list)>;

    // None, with the reason in `error`, when the back end cannot be used.
    static std::unique_ptr<Client> create(const std::string& name, Notification notification,
                                          std::string* error = nullptr);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    std::unique_ptr<OutputPort> createOutputPort(const std::string& name);
    std::unique_ptr<InputPort> createInputPort(const std::string& name, ReadHandler handler);

    const std::string& name() const noexcept { return name_; }

private:
    Client(std::string name, Notification notification);
    friend class OutputPort;
    friend class InputPort;
    friend struct Layer;

    std::string name_;
    Notification notification_;
};

class OutputPort {
public:
    ~OutputPort();
    OutputPort(const OutputPort&) = delete;
    OutputPort& operator=(const OutputPort&) = delete;

    // Main thread. Sends the list's messages to `destination`, opening the
    // back end's connection to it the first time (and closing the one to the
    // previous destination). False when the destination does not exist or
    // refused a message (the list's later messages are then not sent): a
    // full queue of the back end (offer it again later), a message longer
    // than the back end can carry, a SysEx longer than 65,535 bytes.
    bool send(EndpointRef destination, const EventList& list);

private:
    friend class Client;
    OutputPort(Client& client, std::string name);
    struct State;
    std::unique_ptr<State> state_;
};

class InputPort {
public:
    ~InputPort();
    InputPort(const InputPort&) = delete;
    InputPort& operator=(const InputPort&) = delete;

    // Main thread. Listens to `source` (several at once are allowed); false
    // when it does not exist or cannot be opened.
    bool connectSource(EndpointRef source);
    void disconnectSource(EndpointRef source);
    std::vector<EndpointRef> connectedSources() const;

private:
    friend class Client;
    InputPort(Client& client, std::string name, Client::ReadHandler handler);
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace midi
