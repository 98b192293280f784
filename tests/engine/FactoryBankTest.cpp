#include "FactoryBank.h"
#include "CalibratedLevels.h"
#include "FactoryPatches.h"
#include "MatrixProtocol.h"
#include "SoundIdentity.h"
#include "VoiceFixture.h"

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

// No program repeats another: not byte for byte, not with values the engine
// clamps to the same result, not within a few noticeable steps.
TEST(FactoryBank, NoTwoProgramsAreTheSameSound) {
    std::vector<factorybank::SoundIdentity> ids;
    for (int n = 0; n < kRomPatches; ++n)
        ids.push_back(factorybank::soundIdentity(rom(n)));
    int same = 0;
    for (int a = 0; a < kRomPatches; ++a) {
        for (int b = a + 1; b < kRomPatches; ++b) {
            const double d = factorybank::soundDistance(ids[static_cast<std::size_t>(a)],
                                                        ids[static_cast<std::size_t>(b)]);
            if (d < factorybank::kSameSoundDistance) {
                ++same;
                ADD_FAILURE() << label(a) << " " << MatrixProtocol::nameOfPatch(rom(a)) << " and "
                              << label(b) << " " << MatrixProtocol::nameOfPatch(rom(b))
                              << " are the same sound (distance " << d << ")";
            }
        }
    }
    EXPECT_EQ(same, 0);
}

// The sound identity sees what the engine hears, and nothing else.
TEST(FactoryBank, SoundIdentityIgnoresWhatTheEngineDoesNotHear) {
    const Bytes base = rom(0);
    const auto distanceAfter = [&](int byte, int value) {
        Bytes p = base;
        p[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(value);
        return factorybank::soundDistance(factorybank::soundIdentity(base),
                                          factorybank::soundIdentity(p));
    };
    constexpr int kName = 0, kVcfFreq = 26, kVca1 = 31, kPortaMode = 33, kEnv3Release = 72;
    EXPECT_EQ(distanceAfter(kName, 20), 0.0);
    EXPECT_EQ(distanceAfter(kVca1, 10), 0.0);        // the level rule sets it
    EXPECT_EQ(distanceAfter(kPortaMode, 1), 0.0);    // no glide
    EXPECT_EQ(distanceAfter(kEnv3Release, 50), 0.0); // envelope 3 is routed nowhere
    EXPECT_GE(distanceAfter(kVcfFreq, base[kVcfFreq] + 12), factorybank::kSameSoundDistance);

    Bytes closed = base;
    closed[kVcfFreq] = 6;
    Bytes floor = base;
    floor[kVcfFreq] = 12;
    EXPECT_EQ(factorybank::soundDistance(factorybank::soundIdentity(closed),
                                         factorybank::soundIdentity(floor)),
              0.0);
}

// A released voice stays busy until all three envelopes are idle, so an envelope
// no amplifier listens to must not outlast the amplifier's: a voice that is silent
// but busy gets stolen, and the steal clicks. Control ticks only, no audio.
TEST(FactoryBank, VoicesFreeWhenTheirAmplifierEnvelopeEnds) {
    constexpr int kTicksPerSecond = 70;
    constexpr int kEnv2 = 1;
    constexpr int kLongestRelease = 60 * kTicksPerSecond;
    for (const int held : {3, kTicksPerSecond / 4, kTicksPerSecond, 6 * kTicksPerSecond}) {
        for (int n = 0; n < kRomPatches; ++n) {
            matrix::Patch patch;
            const Bytes bytes = rom(n);
            std::copy(bytes.begin(), bytes.end(), patch.data.begin());
            matrix::testing::VoiceRig rig(patch, 22050.0);
            rig.play(60);
            rig.ticks(held);
            rig.voice.noteOff(0);
            int ampEnds = -1, freed = -1;
            for (int t = 1; t <= kLongestRelease && freed < 0; ++t) {
                rig.ticks(1);
                if (ampEnds < 0 && rig.voice.env[kEnv2].stage == matrix::Envelope::Stage::Idle)
                    ampEnds = t;
                if (!rig.voice.active) freed = t;
            }
            ASSERT_GE(freed, 0) << label(n) << " never frees its voice";
            EXPECT_LE(freed - ampEnds, 1)
                << label(n) << " " << MatrixProtocol::nameOfPatch(bytes) << " held " << held
                << " ticks stays busy " << freed - ampEnds << " ticks after its amplifier ends";
        }
    }
}

// Every program's level was measured on its chord (factory-bank-levels), none
// left at the estimate: a changed sound needs its level measured again.
TEST(FactoryBank, EveryLevelIsMeasured) {
    constexpr int kVca1 = 31, kEnv2Amp = 64;
    for (int n = 0; n < kRomPatches; ++n) {
        const Bytes p = rom(n);
        const auto level = factorybank::calibratedLevel(factorybank::levelKey(p));
        ASSERT_TRUE(level.has_value())
            << label(n) << " " << MatrixProtocol::nameOfPatch(p)
            << " has no measured level: run factory-bank-levels, then factory-bank --write";
        EXPECT_EQ(level->vca1Level, p[kVca1]) << label(n);
        EXPECT_EQ(level->env2Amplitude, p[kEnv2Amp]) << label(n);
    }
    EXPECT_EQ(factorybank::calibratedLevels().size(), static_cast<std::size_t>(kRomPatches));
}

TEST(FactoryBank, ProgramZeroIsThePolySynth) {
    EXPECT_EQ(MatrixProtocol::nameOfPatch(rom(0)), "FAT POLY");
}

} // namespace
