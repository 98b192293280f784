#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Lock-free queue of whole byte messages between exactly one producer thread
// and one consumer thread: editor to engine, or engine to editor. One fixed
// block, no heap.
//
// Each message is stored as a 2-byte big-endian length (1..65,535) followed by
// its bytes; messages are never split or merged. The indexes count bytes since
// creation and are never wrapped; a logical position n lives at data_[n & 0x3FFF].
class MessageRing {
public:
    static constexpr std::size_t kCapacity = 16384; // bytes, length prefixes included
    static constexpr std::size_t kMaxMessageLength = 65535;
    static constexpr std::size_t kLengthBytes = 2;

    MessageRing() = default;
    MessageRing(const MessageRing&) = delete;
    MessageRing& operator=(const MessageRing&) = delete;

    // Producer thread. Appends one message; refuses (false, nothing written) a
    // null `bytes`, a length of 0 or above 65,535, and a message for which
    // length + 2 exceeds the free space.
    bool push(const std::uint8_t* bytes, std::size_t length) noexcept;
    // Any thread: messages refused since creation because they did not fit.
    std::uint64_t overflowCount() const noexcept {
        return overflows_.load(std::memory_order_relaxed);
    }

    // Consumer thread. Copies the oldest message that fits `capacity` into
    // `buffer` and returns its length; older messages longer than `capacity`
    // are dropped on the way. Returns 0 when the ring is or becomes empty.
    std::size_t pop(std::uint8_t* buffer, std::size_t capacity) noexcept;

private:
    static constexpr std::uint64_t kMask = kCapacity - 1;

    void copyIn(std::uint64_t position, const std::uint8_t* bytes, std::size_t length) noexcept;
    void copyOut(std::uint64_t position, std::uint8_t* bytes, std::size_t length) const noexcept;

    std::uint8_t data_[kCapacity] = {};
    // Apart from each other so that the two threads do not share a cache line.
    alignas(64) std::atomic<std::uint64_t> readIndex_{0};
    alignas(64) std::atomic<std::uint64_t> writeIndex_{0};
    std::atomic<std::uint64_t> overflows_{0}; // written by the producer

    static_assert((kCapacity & kMask) == 0, "the capacity must be a power of two");
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
};
