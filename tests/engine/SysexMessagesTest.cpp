/*
 * Checks the SysEx messages byte by byte, in both directions: the builders against literal bytes,
 * and the patch dump against the parser that reads it back. Most dump tests start from rampPatch
 * or a small patch, build a dump, look at chosen offsets, and parse it again to compare with the
 * input. The parser returns an optional patch and writes the program number through a pointer that
 * may be null. The rejection test damages one valid dump in many ways and expects no patch and an
 * unchanged number.
 */
#include "MatrixProtocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <numeric>
#include <string>

namespace {

using Bytes = MatrixProtocol::Bytes;

// Dump layout: 5 + 2i low nibble of patch byte i, 6 + 2i high nibble, 273 checksum, 274 F7.
constexpr std::size_t kChecksumAt = 273;
// Five header bytes, 134 x 2 = 268 nibbles, the checksum and F7 make 275, which puts the checksum
// at 5 + 268 = 273.
constexpr std::size_t kDumpLength = 275;

// A patch whose bytes all differ, with high nibbles set, so that a nibble swap
// or a dropped byte shows in the result.
Bytes rampPatch() {
    Bytes p(134);
    // 37 is odd, so i * 37 + 11 cut to 8 bits cannot repeat within 256 steps, and the 134 values
    // stay distinct.
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return p;
}

// The message is built only when the loop calls build, so each result is compared under its own
// label.
struct BuilderCase {
    const char* what;
    std::function<Bytes()> build;
    Bytes expected;
};

TEST(SysexMessages, BuildersWriteTheHardwareBytes) {
    // Data bytes must stay below 0x80, so values are cut to 7 bits: -5 becomes 0x7B, -63 becomes
    // 0x41, and 150 becomes 150 - 128 = 0x16. Banks are cut to 4 bits, so 0x1A becomes 0x0A.
    const BuilderCase cases[] = {
        {"parameter edit, signed value",
         [] { return MatrixProtocol::parameterEditMessageValue(12, -5); },
         {0xF0, 0x10, 0x06, 0x06, 0x0C, 0x7B, 0xF7}},
        {"parameter edit, masked number and value",
         [] { return MatrixProtocol::parameterEditMessageValue(0x85, 0x1C1); },
         {0xF0, 0x10, 0x06, 0x06, 0x05, 0x41, 0xF7}},
        {"bus edit",
         [] { return MatrixProtocol::busEditMessageSourceAmountDestination(3, 4, -63, 33); },
         {0xF0, 0x10, 0x06, 0x0B, 0x03, 0x04, 0x41, 0x21, 0xF7}},
        {"bus edit, amount -1",
         [] { return MatrixProtocol::busEditMessageSourceAmountDestination(9, 20, -1, 0); },
         {0xF0, 0x10, 0x06, 0x0B, 0x09, 0x14, 0x7F, 0x00, 0xF7}},
        {"request edit buffer",
         [] { return MatrixProtocol::requestEditBufferMessage(); },
         {0xF0, 0x10, 0x06, 0x04, 0x04, 0x00, 0xF7}},
        {"request patch",
         [] { return MatrixProtocol::requestPatchMessage(99); },
         {0xF0, 0x10, 0x06, 0x04, 0x01, 0x63, 0xF7}},
        {"request patch, number 130 masked",
         [] { return MatrixProtocol::requestPatchMessage(130); },
         {0xF0, 0x10, 0x06, 0x04, 0x01, 0x02, 0xF7}},
        {"set bank",
         [] { return MatrixProtocol::setBankMessage(11); },
         {0xF0, 0x10, 0x06, 0x0A, 0x0B, 0xF7}},
        {"set bank 16 masked to 0",
         [] { return MatrixProtocol::setBankMessage(16); },
         {0xF0, 0x10, 0x06, 0x0A, 0x00, 0xF7}},
        {"store edit buffer",
         [] { return MatrixProtocol::storeEditBufferMessageBank(150, 3); },
         {0xF0, 0x10, 0x06, 0x0E, 0x16, 0x03, 0x7F, 0xF7}},
        {"store edit buffer, bank masked",
         [] { return MatrixProtocol::storeEditBufferMessageBank(7, 0x1A); },
         {0xF0, 0x10, 0x06, 0x0E, 0x07, 0x0A, 0x7F, 0xF7}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.build(), c.expected) << c.what;
}

TEST(SysexMessages, DumpOfInitHasTheHardwareLayout) {
    const Bytes init = MatrixProtocol::initPatch();
    const Bytes dump = MatrixProtocol::patchDumpMessageNumberToEditBuffer(init, 5, false);
    ASSERT_EQ(dump.size(), kDumpLength);
    EXPECT_EQ(Bytes(dump.begin(), dump.begin() + 5), (Bytes{0xF0, 0x10, 0x06, 0x01, 0x05}));
    EXPECT_EQ(dump[5], 0x09); // 'I' in 6-bit form, low nibble first
    EXPECT_EQ(dump[6], 0x00);
    EXPECT_EQ(dump[274], 0xF7);
    // The loop stops before the checksum, which is a 7-bit value and may exceed 0x0F.
    for (std::size_t i = 5; i < kChecksumAt; ++i)
        EXPECT_LE(dump[i], 0x0F) << i;

    // Starts at a value the dump does not hold, so reading 5 afterwards proves that the parser
    // wrote it.
    std::int64_t number = -7;
    const auto parsed = MatrixProtocol::patchFromDumpMessageNumber(dump, &number);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, init);
    EXPECT_EQ(number, 5);
}

TEST(SysexMessages, ChecksumIsTheSumOfTheDataBytesInSevenBits) {
    const Bytes patch = rampPatch();
    const Bytes dump = MatrixProtocol::patchDumpMessageNumberToEditBuffer(patch, 0, false);
    // The 0u start makes the sum run in unsigned rather than wrap at 8 bits; the reduction is left
    // to the check below.
    const unsigned sum = std::accumulate(patch.begin(), patch.end(), 0u);
    EXPECT_EQ(dump[kChecksumAt], sum % 256 % 128);
    // Not the sum of the nibbles.
    const unsigned nibbleSum = std::accumulate(dump.begin() + 5, dump.begin() + 273, 0u);
    // Guards the test itself: if both sums agreed for this patch, the check above could not tell a
    // byte sum from a nibble sum.
    ASSERT_NE(nibbleSum % 256 % 128, sum % 256 % 128);
}

TEST(SysexMessages, ByteC1TravelsLowNibbleFirst) {
    Bytes patch(134, 0);
    patch[105] = 0xC1;
    const Bytes dump = MatrixProtocol::patchDumpMessageNumberToEditBuffer(patch, 0, false);
    // Byte 105 sits at offsets 215 and 216, so 0xC1 is sent as 0x01 and then 0x0C.
    EXPECT_EQ(dump[5 + 2 * 105], 0x01);
    EXPECT_EQ(dump[6 + 2 * 105], 0x0C);
    EXPECT_EQ(MatrixProtocol::patchFromDumpMessageNumber(dump, nullptr), patch);
}

TEST(SysexMessages, DumpsRoundTripWithTheirNumbers) {
    const Bytes patch = rampPatch();
    // 130 does not fit in 7 bits and comes back as 2; 42 goes to the edit buffer and comes back as
    // -1.
    const std::pair<std::int64_t, bool> cases[] = {
        {0, false}, {99, false}, {127, false}, {130, false}, {42, true}};
    for (const auto& [n, toEditBuffer] : cases) {
        const Bytes dump =
            MatrixProtocol::patchDumpMessageNumberToEditBuffer(patch, n, toEditBuffer);
        EXPECT_EQ(dump[3], toEditBuffer ? 0x0D : 0x01);
        EXPECT_EQ(dump[4], n & 0x7F);
        // 1000 is none of the expected results, so a number left unwritten fails the check.
        std::int64_t number = 1000;
        EXPECT_EQ(MatrixProtocol::patchFromDumpMessageNumber(dump, &number), patch) << n;
        // An edit-buffer dump carries no program number.
        EXPECT_EQ(number, toEditBuffer ? -1 : (n & 0x7F)) << n;
    }
}

TEST(SysexMessages, DumpOfShortOrLongInput) {
    // Short input counts as zeros; of longer input only the first 134 bytes travel.
    const Bytes zeros(134, 0);
    // The 20 bytes of 0x55 are not kept and padded: a patch that is too short is sent as 134
    // zeros.
    EXPECT_EQ(
        MatrixProtocol::patchFromDumpMessageNumber(
            MatrixProtocol::patchDumpMessageNumberToEditBuffer(Bytes(20, 0x55), 1, false), nullptr),
        zeros);
    Bytes longer = rampPatch();
    longer.resize(200, 0x33);
    EXPECT_EQ(MatrixProtocol::patchFromDumpMessageNumber(
                  MatrixProtocol::patchDumpMessageNumberToEditBuffer(longer, 1, false), nullptr),
              rampPatch());
}

TEST(SysexMessages, BuildPatchDumpWritesExactly275Bytes) {
    const Bytes patch = rampPatch();
    // The buffer is larger than a dump and filled with 0xAA, so a write past the end shows at
    // out[275].
    Bytes out(300, 0xAA);
    // The last argument lands in byte 3, where 13 is the edit-buffer opcode 0x0D, and 0x85 is cut
    // to 5. The result must match the vector builder for number 5.
    EXPECT_EQ(buildPatchDump(patch.data(), out.data(), 0x85, 13), 275);
    EXPECT_EQ(out[3], 0x0D);
    EXPECT_EQ(out[4], 0x05);
    EXPECT_EQ(out[274], 0xF7);
    EXPECT_EQ(out[275], 0xAA);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 275),
              MatrixProtocol::patchDumpMessageNumberToEditBuffer(patch, 5, true));
}

struct Corruption {
    const char* what;
    std::function<void(Bytes&)> apply;
};

TEST(SysexMessages, ParserRejectsMalformedDumps) {
    // The two changed nibbles stay within 0x0F and move the byte sum by 4 and by 32, so only the
    // checksum can expose them. The number is not part of that sum, so a bad number byte has to be
    // caught by its high bit.
    const Corruption cases[] = {
        {"274 bytes", [](Bytes& m) { m.erase(m.begin() + 100); }},
        {"276 bytes", [](Bytes& m) { m.insert(m.begin() + 100, 0x00); }},
        {"empty", [](Bytes& m) { m.clear(); }},
        {"not F0", [](Bytes& m) { m[0] = 0xF1; }},
        {"other manufacturer", [](Bytes& m) { m[1] = 0x11; }},
        {"other device", [](Bytes& m) { m[2] = 0x07; }},
        {"master dump opcode", [](Bytes& m) { m[3] = 0x03; }},
        {"parameter edit opcode", [](Bytes& m) { m[3] = 0x06; }},
        {"not ending in F7", [](Bytes& m) { m[274] = 0x00; }},
        {"bad checksum", [](Bytes& m) { m[kChecksumAt] ^= 0x01; }},
        {"changed low nibble", [](Bytes& m) { m[5 + 2 * 40] ^= 0x04; }},
        {"changed high nibble", [](Bytes& m) { m[6 + 2 * 90] ^= 0x02; }},
        // A status byte inside: the dump was cut by another message.
        {"number C8", [](Bytes& m) { m[4] = 0xC8; }},
        {"number with bit 7", [](Bytes& m) { m[4] |= 0x80; }},
        {"low nibble with bit 7", [](Bytes& m) { m[5 + 2 * 7] |= 0x80; }},
        {"high nibble with bit 7", [](Bytes& m) { m[6 + 2 * 133] |= 0x80; }},
        {"checksum with bit 7", [](Bytes& m) { m[kChecksumAt] |= 0x80; }},
        {"clock byte as a nibble", [](Bytes& m) { m[5] = 0xF8; }},
    };
    const Bytes valid = MatrixProtocol::patchDumpMessageNumberToEditBuffer(rampPatch(), 17, false);
    for (const auto& c : cases) {
        // Each case damages a fresh copy, so one corruption cannot hide or cause the failure of
        // another.
        Bytes m = valid;
        c.apply(m);
        std::int64_t number = 555;
        EXPECT_FALSE(MatrixProtocol::patchFromDumpMessageNumber(m, &number).has_value()) << c.what;
        EXPECT_EQ(number, 555) << c.what << ": the number must stay untouched";
    }
}

TEST(SysexMessages, ParserComparesTheSumInSevenBits) {
    // A change that moves the sum by 128 leaves its low 7 bits alone and is not seen.
    Bytes patch = rampPatch();
    patch[0] = 0x00;
    patch[1] = 0x00;
    Bytes moved = patch;
    // What the parser should return: byte 0 goes from 0x00 to 0x80, which adds exactly 128 to the
    // sum.
    moved[0] = 0x80;
    // The checksum is computed from the unchanged patch and stays in place when the nibble is
    // altered next, so the dump is accepted only because the two sums agree in 7 bits.
    Bytes dump = MatrixProtocol::patchDumpMessageNumberToEditBuffer(patch, 3, false);
    dump[6] = 0x08; // high nibble of byte 0
    EXPECT_EQ(MatrixProtocol::patchFromDumpMessageNumber(dump, nullptr), moved);
}

} // namespace
