/*
 * Passes messages through a circular byte block without locks. Each side stores only its own
 * index: push copies a message in and then advances the write index, pop copies it out and then
 * advances the read index. Each release store pairs with the other side's acquire load, so neither
 * side touches bytes the other is still using.
 */
#include "MessageRing.h"

#include <algorithm>
#include <cstring>

bool MessageRing::push(const std::uint8_t* bytes, std::size_t length) noexcept {
    if (bytes == nullptr || length == 0 || length > kMaxMessageLength) return false;
    const std::uint64_t write = writeIndex_.load(std::memory_order_relaxed);
    const std::uint64_t read = readIndex_.load(std::memory_order_acquire);
    // With write at 20000 and read at 10000, 10000 bytes are in use and 6384 free, so the longest
    // message that fits is 6382.
    const std::uint64_t freeBytes = kCapacity - (write - read);
    if (length + kLengthBytes > freeBytes) {
        overflows_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }

    // A length of 300 is stored as 1 and 44, which pop reads back as 1 * 256 + 44.
    const std::uint8_t prefix[kLengthBytes] = {static_cast<std::uint8_t>(length >> 8),
                                               static_cast<std::uint8_t>(length & 0xFF)};
    copyIn(write, prefix, kLengthBytes);
    copyIn(write + kLengthBytes, bytes, length);
    writeIndex_.store(write + kLengthBytes + length, std::memory_order_release);
    return true;
}

std::size_t MessageRing::pop(std::uint8_t* buffer, std::size_t capacity) noexcept {
    std::uint64_t read = readIndex_.load(std::memory_order_relaxed);
    while (read != writeIndex_.load(std::memory_order_acquire)) {
        std::uint8_t prefix[kLengthBytes];
        copyOut(read, prefix, kLengthBytes);
        const std::size_t length = (std::size_t{prefix[0]} << 8) | prefix[1];
        const bool fits = buffer != nullptr && length <= capacity;
        if (fits) copyOut(read + kLengthBytes, buffer, length);
        read += kLengthBytes + length;
        // Advances past a message that does not fit as well, so an oversized one cannot block
        // those behind it.
        readIndex_.store(read, std::memory_order_release);
        if (fits) return length;
    }
    return 0;
}

void MessageRing::copyIn(std::uint64_t position, const std::uint8_t* bytes,
                         std::size_t length) noexcept {
    // Position 16380 with 10 bytes puts 4 at the end of the block and 6 at its start. Without a
    // wrap the second copy has length 0.
    const std::size_t start = static_cast<std::size_t>(position & kMask);
    const std::size_t first = std::min(length, kCapacity - start);
    std::memcpy(data_ + start, bytes, first);
    std::memcpy(data_, bytes + first, length - first);
}

void MessageRing::copyOut(std::uint64_t position, std::uint8_t* bytes,
                          std::size_t length) const noexcept {
    const std::size_t start = static_cast<std::size_t>(position & kMask);
    const std::size_t first = std::min(length, kCapacity - start);
    std::memcpy(bytes, data_ + start, first);
    std::memcpy(bytes + first, data_, length - first);
}
