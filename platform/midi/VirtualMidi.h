#pragma once

#include "midi/MidiClient.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// The in-process back end: ports that tests (and simulated synthesizers) add
// and remove. Choose it with `midi::chooseBackend(midi::BackendKind::virtualPorts)`.
// Any thread; receivers run on the sending thread.
namespace midi::virtualports {

using Receiver = std::function<void(std::span<const std::uint8_t> message)>;

// A destination that hands each complete message it is sent to `receiver`.
// Returns a handle for `remove`.
std::uint64_t addDestination(const std::string& name, Receiver receiver);
// A source; `emit` sends from it to every input port connected to it.
std::uint64_t addSource(const std::string& name);
// Sends one complete message (or, with `asList`, an event list as it is) from a source.
void emit(std::uint64_t source, std::span<const std::uint8_t> message);
void emitList(std::uint64_t source, const EventList& list);
void remove(std::uint64_t handle);
// Removes every port and clears the failure switch.
void reset();
// While set, creating a client fails ("no MIDI service").
void setClientCreationFails(bool fails);
// Input ports connected to the source now.
std::size_t listenerCount(std::uint64_t source);

} // namespace midi::virtualports
