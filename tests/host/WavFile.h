/*
 * Splits a WAV image in memory into a map from chunk id to chunk bytes and offers little-endian
 * readers for the fields inside, so that tests can check a written file without the writer's own
 * code.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// Reads back what a WAV writer produced, chunk by chunk, checking that the
// chunk sizes add up to the file.
struct WavFile {
    bool valid = false;
    std::string problem;
    std::uint32_t riffSize = 0;
    std::map<std::string, std::vector<std::uint8_t>> chunks;

    // No bounds check: the caller makes sure that `at` + 1 lies inside.
    static std::uint32_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
        return b[at] | (b[at + 1] << 8);
    }
    static std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
        return u16(b, at) | (u16(b, at + 2) << 16);
    }

    static WavFile parse(const std::vector<std::uint8_t>& bytes) {
        WavFile wav;
        if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
            std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
            wav.problem = "no RIFF/WAVE header";
            return wav;
        }
        wav.riffSize = u32(bytes, 4);
        // The RIFF size leaves out its own 8 bytes of id and size.
        if (wav.riffSize != bytes.size() - 8) {
            wav.problem = "RIFF size does not match the file";
            return wav;
        }
        std::size_t at = 12;
        while (at < bytes.size()) {
            if (bytes.size() - at < 8) {
                wav.problem = "chunk header cut";
                return wav;
            }
            const std::string id(reinterpret_cast<const char*>(bytes.data() + at), 4);
            const std::uint32_t size = u32(bytes, at + 4);
            // Subtracting from the file's side keeps a huge size from overflowing; the check above
            // guarantees 8 bytes are left.
            if (size > bytes.size() - at - 8) {
                wav.problem = "chunk " + id + " runs past the file";
                return wav;
            }
            // A repeated id replaces the earlier chunk.
            wav.chunks[id].assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(at + 8 + size));
            // Chunks are padded to even length: a size of 3 moves on by 12.
            at += 8 + size + (size & 1);
        }
        // `at` ends one past the file if the last pad byte is absent.
        wav.valid = at == bytes.size();
        if (!wav.valid) wav.problem = "padding runs past the file";
        return wav;
    }
};
