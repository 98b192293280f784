#pragma once

#include <cstdint>
#include <span>
#include <vector>

// How one outgoing message leaves the model, in the two transports: as event
// lists of Universal MIDI Packets (MIDI 1.0 protocol) for a direct port, or as
// the messages the owner's send function takes, one call each. Pure functions.

// The words of one event list: one packet at time stamp 0 holding at most
// `kEventListMaxWords` 32-bit words, each word as a number (most significant
// byte first in value).
using EventListWords = std::vector<std::uint32_t>;

inline constexpr std::size_t kEventListMaxWords = 64;

// The event lists of one message, in sending order; none for an empty message,
// one that starts with a data byte or a system byte other than F0, and F0 F7.
// SysEx becomes 7-bit SysEx packets of up to 6 data bytes (complete, or start,
// continue..., end); a list is closed before a packet would pass 64 words, so a
// 275-byte patch dump leaves as 32 packets and then 14. Channel messages become
// one word each, cut from the bytes as `sendFunctionMessages` cuts them, so several
// messages in one byte list (an NRPN) all leave.
std::vector<EventListWords> eventListsForMessage(std::span<const std::uint8_t> bytes);

// The messages one byte list makes for the owner's send function: a SysEx whole; any
// other byte list cut from its start into 2 bytes where the chunk starts with a
// program change or channel pressure status (0xC0..0xDF) and 3 bytes otherwise,
// the last chunk possibly shorter. Nothing for an empty message.
std::vector<std::vector<std::uint8_t>> sendFunctionMessages(std::span<const std::uint8_t> bytes);
