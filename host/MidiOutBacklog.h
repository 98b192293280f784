#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace host {

// MIDI messages that did not fit a cycle's MIDI out buffer, in order, for the
// next cycles: a JACK MIDI buffer holds about as many bytes as the period has
// frames, less than a few SysEx dumps that an engine answers at once. One
// fixed block, no heap; the process thread alone uses it.
class MidiOutBacklog {
public:
    static constexpr std::size_t kCapacity = 65536; // bytes, 2-byte lengths included

    bool empty() const noexcept { return used_ == 0; }

    // False (nothing kept) when the message does not fit.
    bool push(const std::uint8_t* bytes, std::size_t length) noexcept {
        if (length == 0 || length > 0xFFFF || used_ + 2 + length > kCapacity) return false;
        data_[used_] = static_cast<std::uint8_t>(length >> 8);
        data_[used_ + 1] = static_cast<std::uint8_t>(length & 0xFF);
        std::memcpy(data_.data() + used_ + 2, bytes, length);
        used_ += 2 + length;
        return true;
    }

    // Hands the messages to `write` in order until it refuses one; that one
    // and the rest stay for the next cycle. One longer than `largest` (what an
    // empty buffer takes) no cycle can ever carry: it is dropped rather than
    // left to hold up what follows. Returns how many were dropped.
    template <typename Write>
    std::size_t drain(std::size_t largest, Write&& write) noexcept {
        std::size_t at = 0;
        std::size_t dropped = 0;
        while (at < used_) {
            const std::size_t length = (std::size_t{data_[at]} << 8) | data_[at + 1];
            if (length > largest) {
                ++dropped;
            } else if (!write(data_.data() + at + 2, length)) {
                break;
            }
            at += 2 + length;
        }
        if (at == 0) return dropped;
        std::memmove(data_.data(), data_.data() + at, used_ - at);
        used_ -= at;
        return dropped;
    }

private:
    std::array<std::uint8_t, kCapacity> data_{};
    std::size_t used_ = 0;
};

} // namespace host
