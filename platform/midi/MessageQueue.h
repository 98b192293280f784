#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace midi {

// Whole MIDI messages between exactly one producer thread and one consumer
// thread, one of them real-time (JACK's process thread): lock-free, one fixed
// block, no heap. The consumer looks at the oldest message first and takes it
// only once it has room for it, so what a cycle cannot carry stays first in
// line for the next.
//
// Each message is a 4-byte length followed by its bytes. The indexes count
// bytes since creation and never wrap; position n lives at data_[n % kCapacity].
class MessageQueue {
public:
    static constexpr std::size_t kCapacity = 65536; // bytes, lengths included
    static constexpr std::size_t kLengthBytes = 4;
    static constexpr std::size_t kMaxMessageLength = kCapacity - kLengthBytes;

    MessageQueue() = default;
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // Producer thread. Appends one message; false (nothing written) for an
    // empty one and for one that does not fit the free space.
    bool push(std::span<const std::uint8_t> message) noexcept {
        const std::size_t length = message.size();
        if (length == 0 || length > kMaxMessageLength) return false;
        const std::uint64_t write = write_.load(std::memory_order_relaxed);
        const std::uint64_t read = read_.load(std::memory_order_acquire);
        if (kCapacity - (write - read) < kLengthBytes + length) return false;
        std::uint8_t header[kLengthBytes];
        for (std::size_t i = 0; i < kLengthBytes; ++i)
            header[i] = static_cast<std::uint8_t>(length >> (8 * (kLengthBytes - 1 - i)));
        copyIn(write, header, kLengthBytes);
        copyIn(write + kLengthBytes, message.data(), length);
        write_.store(write + kLengthBytes + length, std::memory_order_release);
        return true;
    }

    // Consumer thread. The length of the oldest message; 0 when there is none.
    std::size_t frontLength() const noexcept {
        const std::uint64_t read = read_.load(std::memory_order_relaxed);
        if (write_.load(std::memory_order_acquire) == read) return 0;
        std::uint8_t header[kLengthBytes];
        copyOut(read, header, kLengthBytes);
        std::size_t length = 0;
        for (std::uint8_t b : header)
            length = (length << 8) | b;
        return length;
    }

    // Consumer thread, after `frontLength` gave the length: copies the oldest
    // message to `out` (room for that length) and takes it off the queue.
    void popInto(std::uint8_t* out) noexcept {
        const std::size_t length = frontLength();
        const std::uint64_t read = read_.load(std::memory_order_relaxed);
        copyOut(read + kLengthBytes, out, length);
        read_.store(read + kLengthBytes + length, std::memory_order_release);
    }

    // Consumer thread: takes the oldest message off without copying it.
    void drop() noexcept {
        const std::size_t length = frontLength();
        if (length == 0) return;
        const std::uint64_t read = read_.load(std::memory_order_relaxed);
        read_.store(read + kLengthBytes + length, std::memory_order_release);
    }

    // Any thread: whether every message pushed so far has been taken.
    bool empty() const noexcept {
        return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire);
    }

private:
    void copyIn(std::uint64_t position, const std::uint8_t* bytes, std::size_t length) noexcept {
        const std::size_t at = static_cast<std::size_t>(position % kCapacity);
        const std::size_t first = length < kCapacity - at ? length : kCapacity - at;
        std::memcpy(data_.data() + at, bytes, first);
        std::memcpy(data_.data(), bytes + first, length - first);
    }
    void copyOut(std::uint64_t position, std::uint8_t* bytes, std::size_t length) const noexcept {
        const std::size_t at = static_cast<std::size_t>(position % kCapacity);
        const std::size_t first = length < kCapacity - at ? length : kCapacity - at;
        std::memcpy(bytes, data_.data() + at, first);
        std::memcpy(bytes + first, data_.data(), length - first);
    }

    std::array<std::uint8_t, kCapacity> data_{};
    // Apart from each other so that the two threads do not share a cache line.
    alignas(64) std::atomic<std::uint64_t> read_{0};
    alignas(64) std::atomic<std::uint64_t> write_{0};

    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
};

} // namespace midi
