#pragma once

#include "midi/MidiEventList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace midi {

// A port of the system as a back end sees it: a key that identifies it while
// it exists (unique among the back end's ports of one direction) and the name
// users see.
struct BackendPort {
    std::string key;
    std::string name;
    std::string owner; // the program (client) that has the port; empty when unknown
    friend bool operator==(const BackendPort&, const BackendPort&) = default;
};

// An open connection to one destination. Any thread that owns it.
class BackendOutput {
public:
    virtual ~BackendOutput() = default;
    // One complete MIDI 1.0 message. False when the back end refused it.
    virtual bool send(std::span<const std::uint8_t> message) = 0;
    // False once the connection can carry nothing more (its server went away):
    // open it anew.
    virtual bool usable() const { return true; }
};

// An open connection from one source; delivers what it receives to the
// handler on a thread of the layer until destroyed.
class BackendInput {
public:
    virtual ~BackendInput() = default;
};

using ListHandler = std::function<void(const EventList& list)>;

// One way to reach the system's MIDI ports. The layer holds one per process.
class Backend {
public:
    virtual ~Backend() = default;
    // Whether the back end can be used now (its service runs); `error` says why not.
    virtual bool available(std::string& error) = 0;
    // The ports of other programs, in the system's order.
    virtual std::vector<BackendPort> destinations() = 0;
    virtual std::vector<BackendPort> sources() = 0;
    virtual std::unique_ptr<BackendOutput> openOutput(const BackendPort& destination,
                                                      const std::string& clientName,
                                                      const std::string& portName) = 0;
    virtual std::unique_ptr<BackendInput> openInput(const BackendPort& source,
                                                    const std::string& clientName,
                                                    const std::string& portName,
                                                    ListHandler handler) = 0;
    // Whether the layer must poll the port lists to see changes.
    virtual bool needsPolling() const = 0;
};

// The names users see: ALSA's without the client and port numbers, JACK's
// without the words that give the port's direction, so that the two
// directions of one device share a name.
std::string alsaDisplayName(const std::string& portName);
std::string jackDisplayName(const std::string& portName);

std::unique_ptr<Backend> makeAlsaBackend();
std::unique_ptr<Backend> makeJackBackend();
std::unique_ptr<Backend> makeVirtualBackend();

} // namespace midi
