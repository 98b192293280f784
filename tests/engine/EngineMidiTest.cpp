/*
 * Feeds raw MIDI and sysex to an engine and reads back the state it leaves: program and bank,
 * patch bytes, the controllers of part 0 and the voices. The fixture builds the controller, NRPN
 * and RPN messages. Tests and table cases start from a fresh fixture, since selected parameters,
 * pedals and bank locks last from one message to the next. Effects are checked straight after the
 * message; audio is rendered only where a released voice has to die away.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

namespace {

using enginetest::EngineFixture;
using matrix::MatrixEngine;

// Active is not the same as keyHeld: a released voice still counts until its sound has ended.
int soundingVoices(const MatrixEngine& e) {
    int n = 0;
    for (int i = 0; i < MatrixEngine::kVoiceCount; ++i)
        n += e.voice(i).active ? 1 : 0;
    return n;
}

// A MIDI sequence and the program it leaves selected.
struct ProgramCase {
    const char* name;
    std::vector<std::vector<int>> messages;
    int program;
    int bank;
    bool locked;
};

TEST(EngineMidi, ProgramChangeWithBankSelectAndLock) {
    // Programs are numbered bank * 100 + program, so bank 1 with program 5 is 105. A bank select
    // serves one program change and is then spent. Controller 31 at 127 turns the next program
    // change into a bank number: 3 picks and locks bank 3 without loading a program, and a
    // following 7 loads 307. Controller 1 does the same while it is up, and bringing it back to 0
    // lets 12 load 412.
    const ProgramCase cases[] = {
        {"plain", {{0xC0, 5}}, 5, 0, false},
        {"bank select", {{0xB0, 0, 1}, {0xC0, 5}}, 105, 1, false},
        {"bank select consumed", {{0xB0, 0, 1}, {0xC0, 5}, {0xC0, 5}}, 5, 0, false},
        {"bank select 11", {{0xB0, 0, 11}, {0xC0, 99}}, 1199, 11, false},
        {"bank select 99 loads nothing", {{0xC0, 7}, {0xB0, 0, 99}, {0xC0, 5}}, 7, 0, false},
        {"bank select 12 ignored", {{0xB0, 0, 12}, {0xC0, 5}}, 5, 0, false},
        {"bank by program change", {{0xB0, 31, 127}, {0xC0, 3}}, 0, 3, true},
        {"locked bank", {{0xB0, 31, 127}, {0xC0, 3}, {0xC0, 7}}, 307, 3, true},
        {"lever 2 selects the bank",
         {{0xB0, 1, 100}, {0xC0, 4}, {0xB0, 1, 0}, {0xC0, 12}},
         412,
         4,
         true},
        {"bank number above 11 does nothing", {{0xB0, 31, 127}, {0xC0, 20}}, 0, 0, false},
        {"unlock by sysex",
         {{0xB0, 31, 127}, {0xC0, 3}, {0xF0, 0x10, 0x06, 0x0C, 0xF7}, {0xC0, 7}},
         7,
         0,
         false},
    };
    for (const auto& c : cases) {
        EngineFixture f;
        for (const auto& m : c.messages) {
            std::vector<std::uint8_t> b(m.begin(), m.end());
            if (b[0] == 0xF0)
                f.engine().handleSysex(b.data(), static_cast<int>(b.size()));
            else
                f.engine().handleMidi(b.data(), static_cast<int>(b.size()));
        }
        EXPECT_EQ(f.engine().currentProgram(), c.program) << c.name;
        EXPECT_EQ(f.engine().bank(), c.bank) << c.name;
        EXPECT_EQ(f.engine().bankLocked(), c.locked) << c.name;
    }
}

TEST(EngineMidi, NrpnEditsWriteThePatch) {
    struct Case {
        int parameter, value, byte, stored;
    };
    // The data value is stored less 64, so 70 gives 6 and 127 gives 63. Parameter 0 does not go
    // below zero: 40 would be -24 and is stored as 0, while parameters 1 and 12 keep -64.
    // Parameter 21 takes the value unshifted, so 100 stays 100.
    const Case cases[] = {
        {0, 70, 9, 6},   {0, 40, 9, 0},     {21, 100, 26, 100}, {1, 0, 86, -64}, {12, 0, 19, -64},
        {12, 70, 19, 6}, {22, 127, 90, 63}, {24, 127, 27, 63},  {48, 66, 8, 2},
    };
    for (const auto& c : cases) {
        EngineFixture f;
        const auto generation = f.engine().editGeneration();
        f.nrpn(c.parameter, c.value);
        // The cast reads the byte as signed; -64 is held as 192.
        EXPECT_EQ(static_cast<std::int8_t>(f.editByte(c.byte)), c.stored) << c.parameter;
        EXPECT_EQ(f.engine().editGeneration(), generation + 1);
    }
    EngineFixture f;
    const auto before = f.engine().editPatch();
    // 39 is one of the gaps in the numbering, and 120 lies beyond the last number.
    f.nrpn(39, 100); // no such parameter
    f.nrpn(120, 100);
    EXPECT_EQ(f.engine().editPatch(), before);
}

TEST(EngineMidi, IncrementAndDecrementTheSelectedParameter) {
    EngineFixture f;
    f.nrpn(21, 10);
    // Controllers 96 and 97 are MIDI's data increment and decrement; they act on the parameter the
    // NRPN selected last, one step per message.
    f.cc(96, 0);
    f.cc(96, 0);
    EXPECT_EQ(f.editByte(26), 12);
    f.cc(97, 0);
    EXPECT_EQ(f.editByte(26), 11);
    f.nrpn(0, 64); // byte 9 = 0, then wrap below zero
    f.cc(97, 0);
    // Stepping wraps the byte and does not apply the lower bound that data entry keeps for this
    // parameter.
    EXPECT_EQ(f.editByte(9), 255);
}

TEST(EngineMidi, RpnSetsTuningAndBendRange) {
    EngineFixture f;
    // The bend range stops at 24. The tunings are centred on 64: 76 gives 12, and 0 would give -64
    // but is held at -63.
    f.rpn(0, 30);
    EXPECT_EQ(f.engine().master().bendRange, 24);
    f.rpn(2, 76);
    EXPECT_EQ(f.engine().master().coarseTune, 12);
    f.rpn(1, 0);
    EXPECT_EQ(f.engine().fineTune(), -63);
    // With an RPN selected, data entry never writes the patch.
    const auto before = f.engine().editPatch();
    f.cc(6, 100);
    EXPECT_EQ(f.engine().editPatch(), before);
}

TEST(EngineMidi, ControllersOfThePatch) {
    EngineFixture f;
    f.cc(74, 77);
    f.cc(71, 99);
    EXPECT_EQ(f.editByte(26), 77);
    // Byte 27 gets half the controller value, 99 / 2 = 49, while byte 26 takes all 77.
    EXPECT_EQ(f.editByte(27), 49);
    f.cc(7, 100);
    f.cc(91, 40);
    f.cc(94, 127);
    EXPECT_EQ(f.engine().part(0).volumeController, 100);
    EXPECT_EQ(f.engine().part(0).sendController, 40);
    // Controller 91 also writes the part's record, not just the live controller value.
    EXPECT_EQ(f.engine().part(0).record.send, 40);
    EXPECT_EQ(f.engine().part(0).detuneDepth, 127);
}

TEST(EngineMidi, PressureAndBend) {
    EngineFixture f;
    f.midi({0xA0, 60, 100});
    f.midi({0xA0, 60, 20});
    // A lower key pressure does not pull the part's pressure down, but channel pressure replaces
    // it.
    EXPECT_EQ(f.engine().part(0).pressure, 100);
    f.midi({0xD0, 20});
    EXPECT_EQ(f.engine().part(0).pressure, 20);
    f.midi({0xE0, 0x7F, 0x7F});
    // The two data bytes join as 7 bits each, low first: 127 + 127 * 128 = 16383. The centre that
    // a controller reset returns to is 8192.
    EXPECT_EQ(f.engine().part(0).bend, 16383);
    f.cc(121, 0);
    EXPECT_EQ(f.engine().part(0).bend, 8192);
    EXPECT_EQ(f.engine().part(0).pressure, 0);
}

TEST(EngineMidi, OmniAndChannel) {
    EngineFixture f;
    // Status 0x99 is a note-on for channel 10, which the engine plays only while omni is on; after
    // omni off the count stays at 1.
    f.midi({0x99, 60, 100});
    EXPECT_EQ(soundingVoices(f.engine()), 1);
    f.cc(124, 0, 9); // omni off (answered on channel 10 because omni is still on)
    f.midi({0x99, 62, 100});
    EXPECT_EQ(soundingVoices(f.engine()), 1);
    f.midi({0x90, 64, 100}); // channel 1 is the MIDI channel
    EXPECT_EQ(soundingVoices(f.engine()), 2);
}

TEST(EngineMidi, MalformedMessagesAreIgnored) {
    EngineFixture f;
    const auto before = f.engine().editPatch();
    f.midi({0x90, 200, 100}); // data byte with bit 7 set
    f.midi({0xB0, 0xFF, 0x7F});
    // A message must begin with a status byte; bare data is not joined to an earlier status.
    f.midi({0x3C, 0x40});
    f.engine().handleMidi(nullptr, 0);
    EXPECT_EQ(soundingVoices(f.engine()), 0);
    EXPECT_EQ(f.engine().editPatch(), before);
}

TEST(EngineMidi, VelocityZeroIsNoteOff) {
    EngineFixture f;
    f.midi({0x90, 60, 100});
    EXPECT_TRUE(f.engine().voice(0).keyHeld);
    f.midi({0x90, 60, 0});
    EXPECT_FALSE(f.engine().voice(0).keyHeld);
    EXPECT_EQ(f.engine().part(0).heldCount, 0);
}

TEST(EngineMidi, SustainHoldsAndReleases) {
    EngineFixture f;
    f.midi({0x90, 60, 100});
    f.cc(64, 127);
    f.midi({0x80, 60, 64});
    EXPECT_TRUE(f.engine().voice(0).keyHeld);
    // 2 marks a key that is up but kept by the pedal, so the voice goes on as held until the pedal
    // lifts.
    EXPECT_EQ(f.engine().part(0).held[60], 2);
    f.cc(64, 0);
    EXPECT_FALSE(f.engine().voice(0).keyHeld);
    EXPECT_EQ(f.engine().part(0).held[60], 0);
}

TEST(EngineMidi, ResetControllersReleasesSustainedNotes) {
    EngineFixture f;
    f.midi({0x90, 60, 100});
    f.cc(64, 127);
    f.midi({0x80, 60, 64});
    // Resetting the controllers counts as lifting the pedal: clearing the flag alone would leave
    // the voice held with no key or pedal to release it.
    f.cc(121, 0);
    EXPECT_FALSE(f.engine().part(0).sustain);
    EXPECT_FALSE(f.engine().voice(0).keyHeld);
}

TEST(EngineMidi, RestrikingASustainedNoteKeepsItHeld) {
    EngineFixture f;
    f.cc(64, 127);
    f.midi({0x90, 60, 100});
    f.midi({0x80, 60, 64});
    f.midi({0x90, 60, 100}); // struck again while sustained
    // The restruck note was already counted as held, so the count stays at 1 and the key becomes
    // down again rather than sustained.
    EXPECT_EQ(f.engine().part(0).heldCount, 1);
    f.cc(64, 0); // lifting the pedal must not release the key that is down
    EXPECT_TRUE(f.engine().voice(0).keyHeld);
    f.midi({0x80, 60, 64});
    f.midi({0x80, 60, 64}); // a second note-off never drives the count negative
    EXPECT_EQ(f.engine().part(0).heldCount, 0);
    EXPECT_FALSE(f.engine().voice(0).keyHeld);
}

TEST(EngineMidi, ReassignDropsTheSeventhNoteRotateSteals) {
    for (const int mode : {0, 1}) {
        EngineFixture f;
        // The 64 cancels the offset that NRPN data carries, so the patch stores mode 0 or 1.
        f.nrpn(48, 64 + mode); // keyboard mode
        for (int n = 0; n < 6; ++n)
            f.midi({0x90, 60 + n, 100});
        // All six voices have their keys down, so this note either finds no voice or must take
        // one.
        f.midi({0x90, 72, 100});
        bool played72 = false;
        for (int i = 0; i < 6; ++i)
            played72 |= f.engine().voice(i).note == 72;
        EXPECT_EQ(played72, mode == 1) << mode;
        if (mode == 1) {
            EXPECT_EQ(f.engine().voice(0).note, 72); // started longest ago
        }
    }
}

TEST(EngineMidi, FreeVoiceThatPlayedTheNoteIsTakenFirst) {
    EngineFixture f;
    f.midi({0x90, 60, 100});
    f.midi({0x90, 62, 100});
    f.midi({0x90, 64, 100});
    f.midi({0x80, 60, 64});
    // A released voice stays active until it has faded. The limit of 2000 blocks makes a voice
    // that never ends fail the assertion below instead of looping forever.
    for (int block = 0; block < 2000 && f.engine().voice(0).active; ++block) f.renderFrames(512);
    ASSERT_FALSE(f.engine().voice(0).active);
    // Voices 3..5 are older, but voice 0 last played this note.
    f.midi({0x90, 60, 100});
    EXPECT_EQ(f.engine().voice(0).note, 60);
    EXPECT_TRUE(f.engine().voice(0).keyHeld);
}

TEST(EngineMidi, AllNotesOffAndSystemReset) {
    EngineFixture f;
    for (int n = 0; n < 3; ++n)
        f.midi({0x90, 60 + n, 100});
    f.cc(123, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(f.engine().voice(i).keyHeld);
    EXPECT_EQ(f.engine().part(0).heldCount, 0);
    f.midi({0x90, 60, 100});
    f.cc(64, 127);
    // With the pedal down, a plain note-off would leave the note sustained; System Reset must
    // clear the pedal and the held note together.
    f.midi({0xFF});
    EXPECT_FALSE(f.engine().part(0).sustain);
    EXPECT_EQ(f.engine().part(0).heldCount, 0);
}

TEST(EngineMidi, ControllersDisabledStillAllowChannelMode) {
    EngineFixture f;
    // Master dump with controllers disabled (byte 13 = 0): build 30 data bytes.
    std::vector<std::uint8_t> dump = {0xF0, 0x10, 0x06, 0x03, 0x03};
    std::uint8_t data[30] = {};
    data[1] = 40;
    data[6] = 1;
    data[7] = 63;
    data[12] = 1; // omni
    data[13] = 0; // controllers off
    data[14] = 1;
    data[17] = 4;
    data[18] = 64;
    data[19] = 1;
    data[20] = 2;
    // Each data byte travels as two nibbles, low one first, because sysex data must stay below
    // 0x80: 40 is 0x28 and goes out as 8, then 2.
    for (std::uint8_t b : data) {
        dump.push_back(b & 0x0F);
        dump.push_back(b >> 4);
    }
    dump.push_back(0);
    dump.push_back(0xF7);
    f.sysex(dump);
    f.cc(74, 10);
    EXPECT_NE(f.editByte(26), 10);
    f.midi({0x90, 60, 100});
    // Controllers from 120 up are channel mode messages in MIDI, so All Notes Off still releases
    // the key although controller 74 was refused.
    f.cc(123, 0);
    EXPECT_FALSE(f.engine().voice(0).keyHeld);
}

} // namespace
