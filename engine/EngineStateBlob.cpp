// The engine's part of a saved host project: current program, edit buffer, user
// copies, voice count and extension bytes. Written as version 5; versions 1 to
// 4 are still read, so that old projects open.
#include "MatrixEngine.h"

#include <algorithm>

namespace matrix {

namespace {

// Little-endian throughout. Version 5:
//   0 magic, 4 version, 8 current program (32-bit), 12 edit buffer (134),
//   146 n (32-bit), 150 n entries of 137: program (16-bit), active (1), patch
//   (134), then the voice count (1), the edit buffer's extension bytes (2), and
//   two extension bytes per entry in entry order.
// Older versions differ after the header:
//   1: no count; up to 1,000 patches of 134 bytes for programs 0, 1, 2, ...
//   2: count, entries of 136: program (16-bit), patch (134); all active
//   3: as 2, then the voice count
//   4: count, entries of 137 as in 5, then the voice count
constexpr std::uint32_t kMagic = 0x5156524E; // "QVRN", first character most significant
constexpr std::uint32_t kVersion = 5;
constexpr std::size_t kVersionAt = 4;
constexpr std::size_t kProgramAt = 8;
constexpr std::size_t kEditAt = 12;
constexpr std::size_t kHeaderSize = kEditAt + Patch::kSize; // 146
constexpr std::size_t kCountAt = kHeaderSize;
constexpr std::size_t kEntriesAt = kCountAt + 4;         // 150
constexpr std::size_t kEntrySize = 2 + 1 + Patch::kSize; // 137, versions 4 and 5
constexpr std::size_t kOldEntrySize = 2 + Patch::kSize;  // 136, versions 2 and 3
constexpr unsigned kVersion1Patches = kFactoryCount;

void put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

unsigned get16(const std::uint8_t* in) {
    return static_cast<unsigned>(in[0] | (in[1] << 8));
}

std::uint32_t get32(const std::uint8_t* in) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return value;
}

// The render thread may be changing what is saved; each value is read whole,
// at worst one edit old.
template <typename T>
T relaxed(const T& value) {
    return std::atomic_ref<T>(const_cast<T&>(value)).load(std::memory_order_relaxed);
}

void putBytes(std::vector<std::uint8_t>& out, const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(relaxed(bytes[i]));
}

} // namespace

std::vector<std::uint8_t> MatrixEngine::saveState() const {
    const int count = std::clamp(relaxed(slotCount_), 0, kProgramCount);
    std::vector<std::uint8_t> out;
    out.reserve(kEntriesAt + kEntrySize * static_cast<std::size_t>(count) + 3 +
                2 * static_cast<std::size_t>(count));
    put32(out, kMagic);
    put32(out, kVersion);
    put32(out, static_cast<std::uint32_t>(currentProgram()));
    const Patch& edit = parts_[0].live;
    putBytes(out, edit.data.data(), edit.data.size());
    put32(out, static_cast<std::uint32_t>(count));
    for (int slot = 0; slot < count; ++slot) {
        const auto s = static_cast<std::size_t>(slot);
        put16(out, static_cast<unsigned>(relaxed(slotProgram_[s])) & 0xFFFF);
        out.push_back(relaxed(slotActive_[s]) != 0 ? 1 : 0);
        putBytes(out, pool_[s].data.data(), pool_[s].data.size());
    }
    out.push_back(static_cast<std::uint8_t>(polyphony()));
    putBytes(out, edit.ext.data(), edit.ext.size());
    for (int slot = 0; slot < count; ++slot) {
        const Patch& copy = pool_[static_cast<std::size_t>(slot)];
        putBytes(out, copy.ext.data(), copy.ext.size());
    }
    return out;
}

bool MatrixEngine::stateIsReadable(const std::uint8_t* bytes, std::size_t length) {
    if (bytes == nullptr || length < kHeaderSize || get32(bytes) != kMagic) return false;
    return get32(bytes + kVersionAt) == 1 || length >= kEntriesAt;
}

bool MatrixEngine::loadState(const std::uint8_t* bytes, std::size_t length) {
    if (!stateIsReadable(bytes, length)) return false;
    std::uint32_t version = get32(bytes + kVersionAt);
    if (version == 0) version = 2;
    if (version > kVersion) version = kVersion;

    // Saved edits handed over by the main thread are the user's real copies; a
    // blob's copies would only be older ones.
    const bool keepCopies = sharedCopiesSet_.load(std::memory_order_acquire);
    if (!keepCopies) {
        programSlot_.fill(-1);
        slotProgram_.fill(-1);
        slotCount_ = 0;
    }
    const std::uint32_t program = get32(bytes + kProgramAt);

    // Takes one entry as a user copy; false when it is skipped.
    auto take = [&](unsigned entryProgram, const std::uint8_t* data, bool active) {
        if (keepCopies || entryProgram >= static_cast<unsigned>(kProgramCount)) return false;
        const int slot = userCopyNow(static_cast<int>(entryProgram), true);
        if (slot < 0) return false;
        Patch& copy = pool_[static_cast<std::size_t>(slot)];
        std::copy_n(data, Patch::kSize, copy.data.begin());
        copy.ext = {};
        slotActive_[static_cast<std::size_t>(slot)] = active ? 1 : 0;
        return true;
    };

    // Program of every entry read, -1 for one that was skipped: the extension
    // bytes follow the entries in the same order.
    std::vector<int> taken;
    std::size_t position = kEntriesAt;
    bool entriesComplete = false;
    if (version == 1) {
        // Every program was stored, edited or not: only those that differ from
        // their factory patch are user copies.
        for (unsigned k = 0; k < kVersion1Patches; ++k) {
            const std::size_t at = kHeaderSize + k * Patch::kSize;
            if (at + Patch::kSize > length) break;
            const Patch rom = romPatch(static_cast<int>(k));
            if (!std::equal(rom.data.begin(), rom.data.end(), bytes + at))
                take(k, bytes + at, true);
        }
    } else {
        const std::uint32_t count = get32(bytes + kCountAt);
        const std::size_t entrySize = version >= 4 ? kEntrySize : kOldEntrySize;
        const std::size_t dataAt = version >= 4 ? 3 : 2;
        std::uint32_t read = 0;
        for (; read < count && position + entrySize <= length; ++read, position += entrySize) {
            const std::uint8_t* entry = bytes + position;
            const bool active = version >= 4 ? entry[2] != 0 : true;
            const unsigned entryProgram = get16(entry);
            taken.push_back(
                take(entryProgram, entry + dataAt, active) ? static_cast<int>(entryProgram) : -1);
        }
        entriesComplete = read == count;
    }

    // A truncated entry list is not followed by anything that can be trusted.
    if (entriesComplete && version >= 3 && position < length) {
        setPolyphonyNow(bytes[position]);
        ++position;
    } else {
        entriesComplete = false;
    }

    Patch& edit = editPatchRt();
    std::copy_n(bytes + kEditAt, Patch::kSize, edit.data.begin());
    edit.ext = {};

    if (entriesComplete && version >= 5 && position + 2 <= length) {
        edit.ext = {bytes[position], bytes[position + 1]};
        position += 2;
        for (std::size_t k = 0; k < taken.size() && position + 2 <= length; ++k, position += 2) {
            if (taken[k] < 0) continue;
            const int slot = programSlot_[static_cast<std::size_t>(taken[k])];
            if (slot >= 0)
                pool_[static_cast<std::size_t>(slot)].ext = {bytes[position], bytes[position + 1]};
        }
    }

    const int current = (program & 0x80000000u) != 0
                            ? 0
                            : static_cast<int>(std::min<std::uint32_t>(program, kProgramCount - 1));
    currentProgram_.store(current, std::memory_order_release);
    reportedProgram_.store(current, std::memory_order_release);
    bank_ = current / 100;
    bumpEditGeneration();
    clearOverlay();
    return true;
}

} // namespace matrix
