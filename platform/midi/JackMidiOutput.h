#pragma once

#include "midi/MidiBackend.h"

#include <memory>
#include <string>

namespace midi {

// An output port of our own JACK client, connected to the JACK port named
// `destination`. Messages wait in a bounded queue until JACK's process thread
// writes them: each cycle as many whole messages as its MIDI buffer takes,
// the rest in order in the next cycles. `send` refuses what the queue cannot
// hold now (offer it again later) and a message larger than a cycle's buffer
// (JACK cannot split an event across cycles). None when the client, the port
// or the connection cannot be made.
std::unique_ptr<BackendOutput> openJackOutput(const std::string& destination,
                                              const std::string& clientName,
                                              const std::string& portName);

} // namespace midi
