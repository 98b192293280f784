/*
 * Pins down the rules for the 134-byte patch: how labels and names read, how a byte is signed and
 * limited, and what the lookups return for programs inside and outside the banks. Tests that edit
 * through MatrixProtocol get a new vector back and read it with valueOfByteInPatch or nameOfPatch.
 * The wire rule is tested on a plain array that is written in place.
 */
#include "MatrixProtocol.h"
#include "FactoryPatches.h"
#include "PatchBytes.h"

#include <gtest/gtest.h>

namespace {

using Bytes = MatrixProtocol::Bytes;

// From 1000 on, a letter replaces the thousands and hundreds: 1100 is the second hundred, hence
// B00.
TEST(PatchRules, ProgramLabels) {
    const std::pair<int, const char*> cases[] = {{0, "000"},    {7, "007"},    {999, "999"},
                                                 {1000, "A00"}, {1009, "A09"}, {1010, "A10"},
                                                 {1099, "A99"}, {1100, "B00"}, {1199, "B99"}};
    for (const auto& [program, label] : cases)
        EXPECT_EQ(MatrixProtocol::labelForProgram(program), label) << program;
}

TEST(PatchRules, NamesDecodeInBothForms) {
    // Missing name bytes read as a zero would: 64 + 0 is the code of '@'.
    EXPECT_EQ(MatrixProtocol::nameOfPatch(Bytes{}), std::string(8, '@'));
    EXPECT_EQ(MatrixProtocol::nameOfPatch(MatrixProtocol::initPatch()), "INIT    ");
    // Character codes and 6-bit letters read alike.
    Bytes p = MatrixProtocol::initPatch();
    // A 6-bit letter is its code minus 64, so 2 reads as B and 19 as S.
    const std::uint8_t text[] = {'B', 2, 'S', 19, ' ', '1', '-', '?'};
    std::copy(std::begin(text), std::end(text), p.begin());
    EXPECT_EQ(MatrixProtocol::nameOfPatch(p), "BBSS 1-?");
}

TEST(PatchRules, PatchWithNameCodesTheName) {
    // Names are put in capitals, cut at eight characters and filled with spaces. The two-byte
    // accented letter counts as one character and becomes one space, as do the tab and the signs
    // after x.
    const std::pair<const char*, const char*> cases[] = {
        {"bass", "BASS    "},         {"Long Name Here", "LONG NAM"},
        {"caf\xC3\xA9 bar", "CAF  BAR"}, {"a\tb", "A B     "},
        {"", "        "},             {"x{|}~", "X       "}};
    for (const auto& [in, out] : cases) {
        const Bytes p = MatrixProtocol::patchWithName(MatrixProtocol::initPatch(), in);
        ASSERT_EQ(p.size(), 134u);
        EXPECT_EQ(std::string(p.begin(), p.begin() + 8), out) << in;
        EXPECT_EQ(MatrixProtocol::nameOfPatch(p), out);
    }
}

TEST(PatchRules, ReadRule) {
    // The same byte reads differently by position: 0xC1 is 193 at 104, but 193 - 256 = -63 at the
    // signed index 105.
    Bytes p(134, 0);
    p[105] = 0xC1;
    p[104] = 0xC1;
    p[19] = 0xFF;
    p[90] = 0x80;
    EXPECT_EQ(MatrixProtocol::valueOfByteInPatch(105, p), -63);
    EXPECT_EQ(MatrixProtocol::valueOfByteInPatch(104, p), 193);
    EXPECT_EQ(MatrixProtocol::valueOfByteInPatch(19, p), -1);
    EXPECT_EQ(MatrixProtocol::valueOfByteInPatch(90, p), -128);
    // An index outside the patch reads as 0.
    EXPECT_EQ(MatrixProtocol::valueOfByteInPatch(134, p), 0);
    EXPECT_EQ(MatrixProtocol::valueOfByteInPatch(-1, p), 0);
}

TEST(PatchRules, SignedBytesAreExactlyTheListedOnes) {
    int count = 0;
    for (int i = 0; i < 134; ++i) {
        // One byte at 19, eighteen from 86 to 103, and every third from 105 to 132, which is ten:
        // 29 in total.
        const bool expected = i == 19 || (i >= 86 && i <= 103) || (i >= 104 && (i - 104) % 3 == 1);
        EXPECT_EQ(matrix::isSignedByte(i), expected) << i;
        count += expected;
    }
    EXPECT_EQ(count, 29);
}

TEST(PatchRules, WriteRuleClamps) {
    struct Case {
        int index;
        std::int64_t value;
        int stored;
    };
    // Signed bytes are limited to -127..127 on writing, although reading can return -128. Unsigned
    // bytes are limited to 0..255.
    const Case cases[] = {{19, 200, 127},   {9, -5, 0},        {9, 300, 255},  {132, -200, -127},
                          {105, -63, -63},  {20, 63, 63},      {86, -128, -127},
                          {9, 0x1'0000'0005LL, 5}}; // taken as 32 bits first
    for (const auto& c : cases) {
        const Bytes p = MatrixProtocol::patchWithByteSetTo(MatrixProtocol::initPatch(), c.index,
                                                           c.value);
        EXPECT_EQ(MatrixProtocol::valueOfByteInPatch(c.index, p), c.stored) << c.index;
    }
    // Writing to an index outside the patch changes nothing.
    const Bytes init = MatrixProtocol::initPatch();
    EXPECT_EQ(MatrixProtocol::patchWithByteSetTo(init, 200, 5), init);
}

// Wire bytes carry seven bits. At a signed index bit 6 is copied into bit 7, so 0x41 becomes 0xC1,
// or -63; 0x3F has bit 6 clear and stays. At an unsigned index the top bit is dropped: 0xFF
// becomes 0x7F.
TEST(PatchRules, WireRule) {
    std::uint8_t p[134] = {};
    matrix::writePatchWireByte(p, 90, 0x41);
    EXPECT_EQ(matrix::readPatchByte(p, 90), -63);
    matrix::writePatchWireByte(p, 35, 0x41);
    EXPECT_EQ(p[35], 0x41);
    matrix::writePatchWireByte(p, 19, 0x7F);
    EXPECT_EQ(p[19], 0xFF);
    matrix::writePatchWireByte(p, 19, 0x3F);
    EXPECT_EQ(p[19], 0x3F);
    matrix::writePatchWireByte(p, 9, 0xFF);
    EXPECT_EQ(p[9], 0x7F);
}

TEST(PatchRules, ShortAndLongInput) {
    const Bytes shortPatch(10, 0x33);
    // A patch that is too short is not extended: its 0x33 bytes are gone and byte 0 reads 0.
    EXPECT_EQ(MatrixProtocol::patchWithByteSetTo(shortPatch, 20, 1)[0], 0);
    Bytes longPatch = MatrixProtocol::initPatch();
    longPatch.resize(300, 0x55);
    EXPECT_EQ(MatrixProtocol::patchWithName(longPatch, "X").size(), 134u);
}

TEST(PatchRules, InitPatchBytes) {
    const Bytes init = MatrixProtocol::initPatch();
    ASSERT_EQ(init.size(), 134u);
    const std::pair<int, int> nonZero[] = {
        {11, 31}, {12, 3},  {13, 2},  {16, 31}, {17, 3},  {20, 63}, {23, 2},  {26, 90}, {29, 2},
        {31, 63}, {35, 30}, {41, 63}, {42, 30}, {48, 63}, {52, 30}, {54, 25}, {55, 63}, {61, 30},
        {62, 63}, {63, 25}, {64, 63}, {78, 15}, {79, 31}, {80, 47}, {81, 63}, {93, 63}};
    // Starts from zeros, so a stray byte at an unlisted index fails too.
    Bytes expected(134, 0);
    const std::uint8_t name[] = {0x09, 0x0E, 0x09, 0x14, 0x20, 0x20, 0x20, 0x20};
    std::copy(std::begin(name), std::end(name), expected.begin());
    for (const auto& [i, v] : nonZero) expected[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
    EXPECT_EQ(init, expected);
}

TEST(PatchRules, RomLookups) {
    const Bytes init = MatrixProtocol::initPatch();
    // The user bank's ten patches are programs 1000 to 1009, so 1010 falls back to the init patch
    // and 1009 is entry 9.
    EXPECT_EQ(MatrixProtocol::romPatch(1010), init);
    EXPECT_EQ(MatrixProtocol::romPatch(-1), init);
    EXPECT_EQ(MatrixProtocol::factoryPatch(1000), init);
    const Bytes tenth(matrix::kUserBankPatches + 9 * 134, matrix::kUserBankPatches + 10 * 134);
    EXPECT_EQ(MatrixProtocol::romPatch(1009), tenth);
    const Bytes first(matrix::kFactoryPatches, matrix::kFactoryPatches + 134);
    EXPECT_EQ(MatrixProtocol::romPatch(0), first);
    EXPECT_EQ(MatrixProtocol::factoryPatch(0), first);
}

} // namespace
