/*
 * Checks how the engine saves its state to a byte blob and reads blobs of older and newer versions
 * back. The blobs are put together byte by byte with a small chained writer, so the expected
 * layout does not come from the engine itself. Most checks load such a blob into an engine, save
 * again and compare the result with a version-5 blob built by hand, since the engine saves in that
 * version whatever it has read. The rest cover blobs that must be refused without any change, the
 * limits on the program number, and shared copies that take precedence over those in a blob.
 */
#include "MatrixEngine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using matrix::MatrixEngine;
using matrix::Patch;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kMagic = 0x5156524E; // "QVRN"

// Little-endian blob writer for building blobs of every version by hand.
struct Blob {
    // The writers append here and return the object itself, so a blob reads as one chain in the
    // order of its bytes.
    Bytes bytes;
    Blob& u8(int v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Blob& u16(int v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Blob& u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            u8(static_cast<int>((v >> (8 * i)) & 0xFF));
        return *this;
    }
    Blob& patch(const Patch& p) {
        bytes.insert(bytes.end(), p.data.begin(), p.data.end());
        return *this;
    }
    // The extension bytes are written apart from the patch because version 5 puts them at the end
    // of the blob, behind the voice count.
    Blob& ext(const Patch& p) { return u8(p.ext[0]).u8(p.ext[1]); }
    // The header takes 146 bytes: three 32-bit numbers and the 134 data bytes of the edit buffer.
    Blob& header(std::uint32_t version, std::uint32_t program, const Patch& edit) {
        return u32(kMagic).u32(version).u32(program).patch(edit);
    }
    // Cutting more bytes than the blob holds would wrap the unsigned size, so count must not
    // exceed it.
    Blob& cut(std::size_t count) {
        bytes.resize(bytes.size() - count);
        return *this;
    }
};

Patch rampPatch(int seed, int ext0 = 0, int ext1 = 0) {
    Patch p;
    // Neighbouring bytes differ by 37 modulo 256, so a patch read from a shifted position does not
    // match. Ramps with different small seeds differ in every byte.
    for (std::size_t i = 0; i < p.data.size(); ++i)
        p.data[i] = static_cast<std::uint8_t>(i * 37 + static_cast<std::size_t>(seed));
    p.ext = {static_cast<std::uint8_t>(ext0), static_cast<std::uint8_t>(ext1)};
    return p;
}

Patch withExt(Patch p, int ext0, int ext1) {
    p.ext = {static_cast<std::uint8_t>(ext0), static_cast<std::uint8_t>(ext1)};
    return p;
}

Patch withoutExt(Patch p) {
    return withExt(p, 0, 0);
}

struct Copy {
    int program;
    bool active;
    Patch patch; // with its extension bytes
};

// The version-5 blob an engine in this state saves.
Bytes version5(std::uint32_t program, const Patch& edit, const std::vector<Copy>& copies,
               int voices) {
    // Each copy adds 137 bytes to the list and 2 extension bytes at the end. With two copies the
    // blob therefore has 153 + 2 x 139 = 431 bytes.
    Blob b;
    b.header(5, program, edit).u32(static_cast<std::uint32_t>(copies.size()));
    for (const Copy& c : copies)
        b.u16(c.program).u8(c.active ? 1 : 0).patch(c.patch);
    b.u8(voices).ext(edit);
    // The extension bytes carry no program number and are matched to the copies by position, so
    // this loop must keep the order of the one above.
    for (const Copy& c : copies)
        b.ext(c.patch);
    return b.bytes;
}

std::unique_ptr<MatrixEngine> engineWithACopy() {
    auto engine = std::make_unique<MatrixEngine>();
    engine->prepare(44100.0);
    // The copy at 900 is a marker: a successful load has to remove it and a refused one has to
    // keep it.
    engine->setUserCopy(900, rampPatch(90, 1, 1), true);
    return engine;
}

bool load(MatrixEngine& engine, const Bytes& blob) {
    return engine.loadState(blob.data(), blob.size());
}

TEST(EngineStateBlob, FreshEngineSavesHeaderEditBufferAndDefaults) {
    MatrixEngine engine;
    const Bytes saved = engine.saveState();
    // That is 146 bytes of header, 4 for the copy count of zero, 1 for the voice count and 2 for
    // the edit buffer's extension bytes.
    ASSERT_EQ(saved.size(), 153u);
    EXPECT_EQ(saved, version5(0, MatrixEngine::romPatch(0), {}, 6));
    // The magic's first character is its most significant byte.
    EXPECT_EQ(saved[0], 'N');
    EXPECT_EQ(saved[3], 'Q');
}

TEST(EngineStateBlob, BusyEngineRoundTrips) {
    auto engine = std::make_unique<MatrixEngine>();
    engine->prepare(44100.0);
    engine->setUserCopy(10, rampPatch(1, 127, 1), true);
    engine->setUserCopy(500, rampPatch(2, 3, 0), false);
    // Copies equal to their ROM patch or to INIT are kept as they are.
    engine->setUserCopy(20, withExt(MatrixEngine::romPatch(20), 5, 1), true);
    engine->setUserCopy(30, withExt(matrix::initPatch(), 0, 1), false);
    // The edits below come after the program is selected, so they change the edit buffer and leave
    // the stored copy 10 as it was, which is checked further down.
    engine->selectProgram(10, true);
    engine->setPatchExt(0, 44);
    engine->setPatchByte(26, 9);
    engine->setPolyphony(9);
    // The queued edits have to be applied before saving, or the blob would not contain them.
    engine->drainCommands();
    const Bytes saved = engine->saveState();

    auto restored = engineWithACopy();
    ASSERT_TRUE(load(*restored, saved));
    // Saving the restored engine must give the same bytes, which covers everything the blob holds.
    // The checks after it read single values through the engine's other methods.
    EXPECT_EQ(restored->saveState(), saved);
    EXPECT_EQ(restored->slotCount(), 4);
    EXPECT_FALSE(restored->hasUserCopy(900));
    EXPECT_EQ(restored->editPatch(), engine->editPatch());
    EXPECT_EQ(restored->editPatch().ext[0], 44);
    EXPECT_EQ(restored->editPatch().data[26], 9);
    EXPECT_EQ(restored->storedPatch(10), rampPatch(1, 127, 1));
    EXPECT_EQ(restored->currentProgram(), 10);
    EXPECT_EQ(restored->polyphony(), 9);
    EXPECT_EQ(restored->voiceCount(), 9);
}

struct VersionCase {
    const char* what;
    Bytes blob;
    Bytes expected; // what the engine saves after loading the blob
};

std::vector<VersionCase> versionCases() {
    const Patch a = rampPatch(1);
    const Patch b = rampPatch(2);
    const Patch init = matrix::initPatch();
    const Patch rom6 = MatrixEngine::romPatch(6);
    std::vector<VersionCase> cases;

    cases.push_back(
        {"version 1, header only", Blob().header(1, 77, a).bytes, version5(77, a, {}, 6)});
    {
        // Every factory program stored: only the edited ones become copies.
        Blob v1;
        v1.header(1, 3, b);
        // Program 999 holds INIT, which differs from its ROM patch, so it counts as edited just
        // like program 3.
        for (int p = 0; p < 1000; ++p)
            v1.patch(p == 3 ? a : p == 999 ? init : MatrixEngine::romPatch(p));
        cases.push_back({"version 1, 1,000 patches", v1.bytes,
                         version5(3, b, {{3, true, a}, {999, true, init}}, 6)});
    }
    // The cut leaves 94 of the second patch's 134 bytes. The incomplete patch is dropped and the
    // complete one before it is kept.
    cases.push_back({"version 1, cut inside the second patch",
                     Blob().header(1, 0, a).patch(b).patch(b).cut(40).bytes,
                     version5(0, a, {{0, true, b}}, 6)});

    // These entries have no active flag, and the copies made from them count as active. Program
    // 1300 lies above the highest program, 1199, so its entry is read but not kept.
    const auto v2Entries = [&](std::uint32_t version) {
        return Blob().header(version, 5, b).u32(2).u16(5).patch(a).u16(1300).patch(b);
    };
    cases.push_back({"version 2 (no voice count)", v2Entries(2).u8(4).bytes,
                     version5(5, b, {{5, true, a}}, 6)});
    cases.push_back(
        {"version 0 reads as 2", v2Entries(0).u8(4).bytes, version5(5, b, {{5, true, a}}, 6)});
    // From this version on the byte after the entries is the voice count, here 4. Program 6 is
    // kept although it equals its ROM patch, unlike in the version-1 case above.
    cases.push_back({"version 3",
                     Blob().header(3, 5, b).u32(2).u16(5).patch(a).u16(6).patch(rom6).u8(4).bytes,
                     version5(5, b, {{5, true, a}, {6, true, rom6}}, 4)});
    // Each entry now has an active flag before its patch. The three 16-bit values behind the voice
    // count must be ignored and not taken for extension bytes.
    cases.push_back({"version 4 (no extension bytes)",
                     Blob()
                         .header(4, 7, a)
                         .u32(2)
                         .u16(5)
                         .u8(0)
                         .patch(a)
                         .u16(7)
                         .u8(1)
                         .patch(init)
                         .u8(3)
                         .u16(0x0109)
                         .u16(0x0304)
                         .u16(0x0506)
                         .bytes,
                     version5(7, a, {{5, false, a}, {7, true, init}}, 3)});

    // After the entries come 2 voices, the edit buffer's pair 9 and 1, then 3 and 4 for program 5,
    // and 5 and 6 for program 1300, which is dropped together with its pair.
    const auto v5 = [&](std::uint32_t version) {
        return Blob()
            .header(version, 5, a)
            .u32(2)
            .u16(5)
            .u8(1)
            .patch(a)
            .u16(1300)
            .u8(1)
            .patch(b)
            .u8(2)
            .u8(9)
            .u8(1)
            .u8(3)
            .u8(4)
            .u8(5)
            .u8(6);
    };
    const std::vector<Copy> v5Copies = {{5, true, withExt(a, 3, 4)}};
    cases.push_back({"version 5", v5(5).bytes, version5(5, withExt(a, 9, 1), v5Copies, 2)});
    cases.push_back(
        {"version 6 reads as 5", v5(6).bytes, version5(5, withExt(a, 9, 1), v5Copies, 2)});
    cases.push_back({"version 5, second entry's extension bytes cut", v5(5).cut(1).bytes,
                     version5(5, withExt(a, 9, 1), v5Copies, 2)});
    // Cutting three bytes leaves only the 3 of the pair 3 and 4. A half pair is not used, so both
    // extension bytes of the copy stay zero.
    cases.push_back({"version 5, first entry's extension bytes cut", v5(5).cut(3).bytes,
                     version5(5, withExt(a, 9, 1), {{5, true, a}}, 2)});
    cases.push_back(
        {"version 5, edit extension cut", v5(5).cut(5).bytes, version5(5, a, {{5, true, a}}, 2)});
    // Seven bytes are everything behind the entries, so the voice count falls back to 6.
    cases.push_back(
        {"version 5, voice count cut", v5(5).cut(7).bytes, version5(5, a, {{5, true, a}}, 6)});
    // With the entry list cut, what follows it is not read as voice count or
    // extension bytes, even where bytes happen to lie.
    cases.push_back({"version 5, more entries counted than present",
                     Blob()
                         .header(5, 5, a)
                         .u32(3)
                         .u16(5)
                         .u8(1)
                         .patch(b)
                         .u16(6)
                         .u8(0)
                         .patch(a)
                         .u8(2)
                         .u8(9)
                         .u8(1)
                         .bytes,
                     version5(5, a, {{5, true, b}, {6, false, a}}, 6)});
    return cases;
}

TEST(EngineStateBlob, EveryVersionIsRead) {
    for (const VersionCase& c : versionCases()) {
        auto engine = engineWithACopy();
        // The number is read before the load, because a successful load must raise it even where
        // the saved bytes would show the change anyway.
        const std::uint32_t generation = engine->editGeneration();
        ASSERT_TRUE(load(*engine, c.blob)) << c.what;
        EXPECT_EQ(engine->saveState(), c.expected) << c.what;
        EXPECT_GT(engine->editGeneration(), generation) << c.what;
    }
}

// Each refused blob gets its own engine with a user copy. Both the saved bytes and the edit
// generation must stay as they were, so a loader has to check the blob before it changes anything.
TEST(EngineStateBlob, RejectedBlobsChangeNothing) {
    Bytes wrongMagic = version5(5, rampPatch(1), {}, 3);
    wrongMagic[0] = 'X';
    const Bytes cases[] = {
        wrongMagic,
        Blob().header(2, 5, rampPatch(1)).u16(0).bytes, // 148 bytes
        Blob().header(1, 5, rampPatch(1)).cut(1).bytes, // 145 bytes
        {},
    };
    for (const Bytes& blob : cases) {
        auto engine = engineWithACopy();
        const Bytes before = engine->saveState();
        const std::uint32_t generation = engine->editGeneration();
        EXPECT_FALSE(load(*engine, blob)) << blob.size();
        EXPECT_EQ(engine->saveState(), before) << blob.size();
        EXPECT_EQ(engine->editGeneration(), generation);
    }
    MatrixEngine engine;
    // The length alone would be large enough for a header, so the refusal must come from the null
    // pointer.
    EXPECT_FALSE(engine.loadState(nullptr, 200));
}

TEST(EngineStateBlob, ProgramIsLimited) {
    // The first two values have the top bit set and count as negative, so they become 0. Numbers
    // that are too large stop at 1199, whose bank is 11.
    const std::pair<std::uint32_t, int> cases[] = {
        {0xFFFFFFFFu, 0}, {0x80000005u, 0}, {5000, 1199}, {1199, 1199}, {250, 250},
    };
    for (const auto& [stored, program] : cases) {
        MatrixEngine engine;
        ASSERT_TRUE(load(engine, version5(stored, rampPatch(1), {}, 6)));
        EXPECT_EQ(engine.currentProgram(), program) << stored;
        EXPECT_EQ(engine.reportedProgram(), program) << stored;
        EXPECT_EQ(engine.bank(), program / 100) << stored;
        // The blob's edit buffer is taken, not the program's patch.
        EXPECT_EQ(engine.editPatch(), withoutExt(rampPatch(1)));
    }
}

TEST(EngineStateBlob, SharedCopiesWinOverTheBlobsCopies) {
    MatrixEngine engine;
    const Patch shared = rampPatch(4, 7, 1);
    engine.setSharedUserCopies({{40, true, shared}});
    // The shared copies must be in force before the load, since the test is about a blob that
    // arrives after them.
    engine.drainCommands();
    ASSERT_TRUE(
        load(engine, version5(12, rampPatch(5, 2, 0),
                              {{40, true, rampPatch(6, 9, 9)}, {41, true, rampPatch(7)}}, 6)));
    // The blob's copies are dropped as a whole: 40 keeps its shared patch, and 41 does not appear
    // even though the shared list has no entry for it. The edit buffer and the program number
    // still come from the blob.
    EXPECT_EQ(engine.slotCount(), 1);
    EXPECT_EQ(engine.storedPatch(40), shared); // extension bytes included
    EXPECT_FALSE(engine.hasUserCopy(41));
    EXPECT_EQ(engine.editPatch(), rampPatch(5, 2, 0));
    EXPECT_EQ(engine.currentProgram(), 12);
}

} // namespace
