#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

// Reads a fuzzer's input front to back: small numbers that steer a harness,
// then runs of bytes. Past the end everything reads as zero or empty.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

    bool atEnd() const noexcept { return at_ >= bytes_.size(); }
    std::size_t remaining() const noexcept { return bytes_.size() - at_; }

    std::uint8_t byte() noexcept { return atEnd() ? 0 : bytes_[at_++]; }

    // A big-endian word of the next four bytes.
    std::uint32_t word() noexcept {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | byte();
        return value;
    }

    // Up to `count` bytes, fewer at the end.
    std::span<const std::uint8_t> take(std::size_t count) noexcept {
        const std::size_t n = std::min(count, remaining());
        const auto part = bytes_.subspan(at_, n);
        at_ += n;
        return part;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// What a harness does when a property it checks does not hold: abort, which
// libFuzzer records as a finding with the input that caused it.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) __builtin_trap();                                                        \
    } while (false)
