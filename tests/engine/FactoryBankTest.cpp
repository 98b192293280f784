#include "FactoryBank.h"
#include "FactoryPatches.h"
#include "MatrixProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

using Bytes = MatrixProtocol::Bytes;

constexpr int kRomPatches = 1010;

const std::vector<std::uint8_t>& generated() {
    static const std::vector<std::uint8_t> bank = factorybank::buildFactoryBank();
    return bank;
}

// The ROM patch of program n (0..1009) as the engine serves it.
Bytes rom(int n) {
    return MatrixProtocol::romPatch(n);
}

std::string label(int n) {
    return MatrixProtocol::labelForProgram(n);
}

TEST(FactoryBank, CommittedTablesAreWhatTheGeneratorMakes) {
    const auto& bank = generated();
    ASSERT_EQ(bank.size(), 134u * kRomPatches);
    EXPECT_TRUE(std::equal(bank.begin(), bank.begin() + 134000, matrix::kFactoryPatches))
        << "engine/FactoryPatches.cpp is stale: run factory-bank --write";
    EXPECT_TRUE(std::equal(bank.begin() + 134000, bank.end(), matrix::kUserBankPatches))
        << "engine/FactoryPatches.cpp is stale: run factory-bank --write";
}

TEST(FactoryBank, EveryValueLiesInItsCatalogueRange) {
    const auto& catalogue = MatrixProtocol::parameters();
    for (int n = 0; n < kRomPatches; ++n) {
        const Bytes p = rom(n);
        for (const MatrixParameterInfo& info : catalogue) {
            const auto v = MatrixProtocol::valueOfByteInPatch(info.byte(), p);
            EXPECT_GE(v, info.minValue()) << label(n) << " " << info.group() << " " << info.name();
            EXPECT_LE(v, info.maxValue()) << label(n) << " " << info.group() << " " << info.name();
            // Bus destinations stay on the hardware's 0..32.
            if (info.kind() == 3) {
                EXPECT_LT(v, MatrixProtocol::hardwareDestinationCount()) << label(n);
            }
        }
    }
}

TEST(FactoryBank, NoUnsignedByteAbove127) {
    for (int n = 0; n < kRomPatches; ++n) {
        const Bytes p = rom(n);
        for (int i = 8; i < 134; ++i) {
            const auto v = MatrixProtocol::valueOfByteInPatch(i, p);
            if (v >= 0) {
                EXPECT_LE(v, 127) << label(n) << " byte " << i;
            }
        }
    }
}

TEST(FactoryBank, NamesAreDistinctAndInSixBitForm) {
    std::set<std::string> names;
    for (int n = 0; n < kRomPatches; ++n) {
        const Bytes p = rom(n);
        for (int i = 0; i < 8; ++i) {
            const int c = p[static_cast<std::size_t>(i)];
            EXPECT_TRUE((c >= 1 && c <= 26) || (c >= 32 && c <= 63))
                << label(n) << " name byte " << i << " is " << c;
        }
        const std::string name = MatrixProtocol::nameOfPatch(p);
        EXPECT_NE(name.find_first_not_of(' '), std::string::npos) << label(n) << " has no name";
        EXPECT_TRUE(names.insert(name).second) << label(n) << " repeats the name " << name;
    }
}

// Every patch must sound when a key is played: an oscillator on, VCA 1 open and
// VCA 2 driven by envelope 2 with some amplitude.
TEST(FactoryBank, EveryPatchMakesASound) {
    constexpr int kDco1Wave = 13, kDco2Wave = 18, kVca1 = 31, kEnv2Amp = 64, kVca2ByEnv2 = 93;
    for (int n = 0; n < kRomPatches; ++n) {
        const Bytes p = rom(n);
        const auto value = [&](int byte) { return MatrixProtocol::valueOfByteInPatch(byte, p); };
        EXPECT_TRUE(value(kDco1Wave) != 0 || value(kDco2Wave) != 0) << label(n);
        EXPECT_GT(value(kVca1), 20) << label(n);
        EXPECT_GT(value(kEnv2Amp), 0) << label(n);
        EXPECT_GT(value(kVca2ByEnv2), 0) << label(n);
    }
}

TEST(FactoryBank, ProgramZeroIsThePolySynth) {
    EXPECT_EQ(MatrixProtocol::nameOfPatch(rom(0)), "FAT POLY");
}

} // namespace
