// The shared files and SysEx files come from outside: every reader takes any
// bytes, broken or hostile, and answers a value or none.
#include "FavouriteStore.h"
#include "LibraryPatch.h"
#include "PatchLibrary.h"
#include "SavedEdit.h"

#include "StoreFixtures.h"

#include <gtest/gtest.h>

#include <random>

using namespace vorn::testing;

namespace {

// Valid files of each kind, to be cut and mutated.
std::vector<Bytes> seeds() {
    // The two edits differ on purpose: one has the optional bytes and a true flag, the other
    // neither.
    const std::vector<SavedEdit> edits{{7, initPatch(), Bytes{0x40, 1}, true},
                                       {300, initPatch(), std::nullopt, false}};
    const std::vector<LibraryPatch> library{{"A", "Pad/1", initPatch(), 7, Bytes{1, 2}},
                                            {"B", "Bass", initPatch(), {}, {}}};
    // The order is relied on: the round-trip test picks its files by index 0, 1 and 2.
    return {EditsFile::encode(edits), LibraryFile::encode(library),
            FavouriteStore::encode({{SynthMode::og, {1, 2}}, {SynthMode::quell, {1199}}}),
            PatchLibrary::fileData(library[0]), PatchLibrary::bankData(library)};
}

// Each decoder gets the bytes of the other formats too. Most results are dropped, since the point
// is that reading returns at all; patches found in SysEx must also have the right sizes.
void readAll(const Bytes& bytes) {
    (void)EditsFile::decode(bytes);
    (void)LibraryFile::decode(bytes);
    (void)FavouriteStore::decode(bytes);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    (void)FavouriteStore::parseFile(text);
    for (const auto& patch : PatchLibrary::patchesInSysex(bytes)) {
        EXPECT_EQ(patch.data.size(), 134u);
        if (patch.ext) {
            EXPECT_EQ(patch.ext->size(), 2u);
        }
    }
}

} // namespace

TEST(Decoders, TakeCutAndMutatedFilesWithoutHarm) {
    // The fixed seed makes a failing run repeatable.
    std::mt19937 random(20261219);
    for (const Bytes& seed : seeds()) {
        // The step keeps it to at most 97 cuts: 970 bytes give a step of 11, while files under 97
        // bytes are cut at each length.
        for (std::size_t cut = 0; cut <= seed.size(); cut += 1 + seed.size() / 97)
            readAll(Bytes(seed.begin(), seed.begin() + cut));
        for (int round = 0; round < 300; ++round) {
            Bytes bytes = seed;
            // Overwrites one to eight bytes; positions may repeat. The modulo needs a seed that is
            // not empty.
            const int flips = 1 + static_cast<int>(random() % 8);
            for (int f = 0; f < flips; ++f)
                bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
            readAll(bytes);
        }
    }
    for (int round = 0; round < 300; ++round) {
        Bytes bytes(random() % 600);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random());
        readAll(bytes);
    }
}

TEST(Decoders, WhatTheyReadWritesBackTheSame) {
    const auto all = seeds();
    const auto edits = EditsFile::decode(all[0]);
    ASSERT_TRUE(edits);
    EXPECT_EQ(EditsFile::encode(*edits), all[0]);
    const auto library = LibraryFile::decode(all[1]);
    ASSERT_TRUE(library);
    EXPECT_EQ(LibraryFile::encode(*library), all[1]);
    const auto favourites = FavouriteStore::decode(all[2]);
    ASSERT_TRUE(favourites);
    // Compared as text because encoding also writes the mode the seed left out, as an empty list.
    EXPECT_EQ(textOf(FavouriteStore::encode(*favourites)),
              R"({"OG":[1,2],"Matrix 6":[],"Quell":[1199]})");
}

TEST(Decoders, RefuseDeepNestingWithoutRunningOutOfStack) {
    // The brackets balance, so the input is not merely cut short.
    const std::size_t depth = 1'000'000;
    Bytes nested(depth, '[');
    nested.insert(nested.end(), depth, ']');
    EXPECT_FALSE(EditsFile::decode(nested));
    EXPECT_FALSE(LibraryFile::decode(nested));
    EXPECT_FALSE(FavouriteStore::decode(nested));
}
