// What the host sees of the parameters, how its changes reach the engine, the
// controller mapping, and the refresh that shows the engine's own changes.
#include "VstTestSupport.h"

#include "ParameterByte.h"
#include "ParameterIds.h"
#include "Utf16.h"
#include "VornVSTLink.h"

#include "pluginterfaces/vst/ivstunits.h"
#include "public.sdk/source/vst/vstparameters.h"

#include <map>

namespace {

using namespace vsttest;
using namespace Steinberg;
using namespace Steinberg::Vst;
namespace id = vorn::parameter;

// Searches by id because ids are not indexes: they run past 10000 while there are 262 parameters.
// An unknown id records a failure and returns an empty info, so the calling test carries on with
// its other rows.
ParameterInfo infoOf(IEditController& controller, ParamID wanted) {
    for (int32 i = 0; i < controller.getParameterCount(); ++i) {
        ParameterInfo info{};
        controller.getParameterInfo(i, info);
        if (info.id == wanted) return info;
    }
    ADD_FAILURE() << "no parameter " << wanted;
    return {};
}

// Asks for the text of a given normalized value, which need not be the one the parameter holds.
std::string text(IEditController& controller, ParamID pid, double value) {
    String128 out{};
    controller.getParamStringByValue(pid, value, out);
    return vorn::utf8FromUtf16(out);
}

// The count agrees with the id ranges sampled below: 5 (0 to 4), 96 (1000 to 1098 without 1039,
// 1049 and 1089), 30 (2000 to 2029) and 131 (10000 to 10130) make 262.
TEST(VstParameters, TheHostSeesAllOfThemWithTheirIdsFlagsStepsAndUnits) {
    InProcess p;
    IEditController& c = p.instance().controller();
    ASSERT_EQ(c.getParameterCount(), 262);

    struct Case {
        ParamID id;
        const char* title;
        int32 flags;
        int32 steps;
        UnitID unit;
    };
    // Flags are compared for equality, so an extra flag fails as well. The hidden MIDI parameters
    // carry no automation flag.
    const int32 automatable = ParameterInfo::kCanAutomate;
    const int32 list = ParameterInfo::kCanAutomate | ParameterInfo::kIsList;
    const int32 hidden = ParameterInfo::kIsHidden;
    // VST counts steps, not values, so a parameter has one more value than its step count: 1199
    // steps are 1200 programs, 62 are the detunes -31 to 31, 126 the amounts -63 to 63, and 16383
    // the 14 bits of pitch bend. 0 means continuous.
    const Case cases[] = {
        {0, "Patch", list, 1199, kRootUnitId},
        {1, "Volume", automatable, 0, kRootUnitId},
        {2, "Voices", list, 1, kRootUnitId},
        {3, "Stereo Spread", automatable, 127, kRootUnitId},
        {4, "Auto Pan", list, 1, kRootUnitId},
        {1000, "Frequency", automatable, 63, 1},
        {1006, "Waveform", list, 3, 1},
        {1012, "Detune", automatable, 62, 2},
        {1016, "Waveform", list, 7, 2},
        {1021, "VCF Frequency", automatable, 127, 3},
        {1029, "VCA 2 by Env 2", automatable, 126, 3},
        {1033, "Tracking Input", list, 20, 4},
        {1048, "Keyboard Mode", list, 3, 5},
        {1050, "Delay", automatable, 63, 6},
        {1070, "Delay", automatable, 63, 8},
        {1088, "Sample Source", list, 20, 9},
        {1098, "Sample Source", list, 20, 10},
        {2000, "Bus 0 Source", list, 20, 11},
        {2010, "Bus 3 Amount", automatable, 126, 11},
        {2029, "Bus 9 Destination", list, 33, 11},
        {10000, "MIDI CC 0", hidden, 127, kRootUnitId},
        {10127, "MIDI CC 127", hidden, 127, kRootUnitId},
        {10128, "Aftertouch", hidden, 127, kRootUnitId},
        {10129, "Pitch Bend", hidden, 16383, kRootUnitId},
        {10130, "Program Change", hidden, 127, kRootUnitId},
    };
    for (const Case& k : cases) {
        const ParameterInfo info = infoOf(c, k.id);
        EXPECT_EQ(vorn::utf8FromUtf16(info.title), k.title) << k.id;
        EXPECT_EQ(info.flags, k.flags) << k.id;
        EXPECT_EQ(info.stepCount, k.steps) << k.id;
        EXPECT_EQ(info.unitId, k.unit) << k.id;
    }
    // Ids without a catalogue row do not exist.
    for (const ParamID none : {1039u, 1049u, 1089u, 1099u, 2030u, 10131u, 5u})
        EXPECT_EQ(p.processor().getParameterObject(none), nullptr) << none;
}

TEST(VstParameters, ElevenUnitsUnderTheRootWithoutProgramLists) {
    InProcess p;
    // Queries the controller for the interface and holds the reference; it is null when the
    // interface is not supported, hence the assertion.
    FUnknownPtr<IUnitInfo> units(&p.instance().controller());
    ASSERT_TRUE(units);
    ASSERT_EQ(units->getUnitCount(), 11);
    const char* names[] = {"DCO 1", "DCO 2", "VCF / VCA", "FM / Tracking", "Ramps / Portamento",
                           "Env 1", "Env 2", "Env 3",     "LFO 1",         "LFO 2",
                           "Matrix"};
    // Ids start at 1 and indexes at 0, because the root has id 0 and is not listed. The ids are
    // those in the unit column of the test above: unit 11, "Matrix", is where the parameters from
    // 2000 on belong.
    for (int32 i = 1; i <= 11; ++i) {
        UnitInfo info{};
        ASSERT_EQ(units->getUnitInfo(i - 1, info), kResultTrue);
        EXPECT_EQ(info.id, i);
        EXPECT_EQ(vorn::utf8FromUtf16(info.name), names[i - 1]);
        EXPECT_EQ(info.parentUnitId, kRootUnitId);
        EXPECT_EQ(info.programListId, kNoProgramListId);
    }
    EXPECT_EQ(units->getProgramListCount(), 0);
}

// A host shows these texts beside its automation, so they must name the very step that the same
// normalized value selects in the engine.
TEST(VstParameters, TextsShowTheStepTheEnginePlays) {
    InProcess p;
    IEditController& c = p.instance().controller();
    EXPECT_EQ(text(c, 0, 0.0).substr(0, 4), "000 ");
    // Labels stay three characters past 999 by turning the hundreds into a letter: 1005 has 10
    // hundreds, giving "A05", and 1199 has 11, giving "B99".
    EXPECT_EQ(text(c, 0, 1005 / 1199.0).substr(0, 4), "A05 ");
    EXPECT_EQ(text(c, 0, 1.0).substr(0, 4), "B99 ");
    EXPECT_EQ(text(c, 0, 0.0).size(), 12u) << "label, space and eight name characters";
    EXPECT_EQ(text(c, 2, 0.0), "6 (one Matrix-1000)");
    EXPECT_EQ(text(c, 2, 1.0), "12 (master + slave)");
    EXPECT_EQ(text(c, 4, 1.0), "On");
    // The waveform list has 3 steps and so 4 entries; 2/3 selects index 2.
    EXPECT_EQ(text(c, 1006, 2 / 3.0), "Wave");
    EXPECT_EQ(text(c, 2000, 0.0), "None");
    EXPECT_EQ(text(c, 2002, 1.0), "Pan");

    // "Patch" at 0.75 shows and loads the same program.
    const std::string shown = text(c, 0, 0.75);
    // 0.75 is chosen because it tells two conversions apart: 0.75 * 1200 is program 900, while
    // rounding 0.75 * 1199 = 899.25 would give 899. Text and engine must both use the first.
    p.start();
    ParameterChanges changes;
    changes.add(id::kPatch, 0, 0.75);
    ASSERT_EQ(p.block(64, &changes), kResultOk);
    EXPECT_EQ(shown.substr(0, 3), matrix::programLabel(p.engine().currentProgram()));
}

// Follows normalized values from the host's queue into the patch bytes and engine settings, with
// the ends of the ranges where an offset or a clamp would go wrong.
TEST(VstParameters, HostChangesWriteTheEngine) {
    // The table is indexed by parameter number, which is the id less 1000, so 12 stands for id
    // 1012 and 21 for id 1021.
    const int detuneByte = matrix::kParameterByte[12];
    struct Case {
        ParamID id;
        double x;
        int byte; // -1: check below
        int expected;
    };
    // Signed parameters are centred on zero: 126 steps map 0.0 to -63 and 1.0 to 63, and 62 steps
    // map to -31 and 31. For 0.5 on 127 steps the result is 0.5 * 128 = 64. The matrix parameters
    // sit in order from byte 104, so 2010 is byte 114.
    const Case cases[] = {
        {2010, 0.0, 114, -63},
        {2010, 1.0, 114, 63},
        {1012, 0.0, detuneByte, -31},
        {1012, 1.0, detuneByte, 31},
        {1021, 0.5, matrix::kParameterByte[21], 64},
        {2000, 1.0, 104, 20},
    };
    for (const Case& k : cases) {
        // A fresh instance for each row, so a value left by the row before can't make this one
        // pass.
        InProcess p;
        p.start();
        ParameterChanges changes;
        changes.add(k.id, 0, k.x);
        ASSERT_EQ(p.block(16, &changes), kResultOk);
        EXPECT_EQ(matrix::readPatchByte(p.engine().editPatch().data.data(), k.byte), k.expected)
            << k.id << " at " << k.x;
    }

    struct Program {
        double x;
        int program;
    };
    // The step is x * 1200 rounded down and held at 1199: 0.5 gives 600, 0.75 gives 900, and 1.0
    // would give 1200 and is clamped to the last program.
    for (const Program& k : {Program{1.0, 1199}, Program{0.5, 600}, Program{0.75, 900}}) {
        InProcess p;
        p.start();
        ParameterChanges changes;
        changes.add(id::kPatch, 0, k.x);
        ASSERT_EQ(p.block(16, &changes), kResultOk);
        EXPECT_EQ(p.engine().currentProgram(), k.program) << k.x;
    }

    // Two values split the range in half: 0.49 * 2 rounds down to 0, the six voices, and 0.5 * 2
    // is 1, the twelve.
    for (const auto& [x, voices] : std::map<double, int>{{0.49, 6}, {0.5, 12}}) {
        InProcess p;
        p.start();
        ParameterChanges changes;
        changes.add(id::kVoices, 0, x);
        ASSERT_EQ(p.block(16, &changes), kResultOk);
        EXPECT_EQ(p.engine().polyphony(), voices) << x;
    }

    // Two different parameters at the same sample of one block: neither may displace the other.
    InProcess p;
    p.start();
    ParameterChanges changes;
    changes.add(id::kVolume, 0, 0.25);
    changes.add(id::kStereoSpread, 0, 1.0);
    ASSERT_EQ(p.block(16, &changes), kResultOk);
    EXPECT_FLOAT_EQ(p.engine().masterVolume(), 0.25f);
    EXPECT_EQ(p.engine().editPatch().ext[0], 127);
}

TEST(VstParameters, AutoPanKeepsTheOtherExtensionBits) {
    InProcess p;
    p.start();
    // Extension values through the private message: spread 10, byte 1 = 0x6A.
    const std::vector<std::uint8_t> ext = {0xF0, 0x7D, 'Q', 'K', 0x10, 10, 0x6A, 0xF7};
    EventList events;
    events.sysex(0, ext);
    ASSERT_EQ(p.block(16, nullptr, &events), kResultOk);
    // Asserted first, since the test proves nothing unless the other bits are really set. 0x6A has
    // bit 0 clear and four higher bits set.
    ASSERT_EQ(p.engine().editPatch().ext[1], 0x6A);
    ParameterChanges changes;
    changes.add(id::kAutoPan, 0, 1.0);
    ASSERT_EQ(p.block(16, &changes), kResultOk);
    // Auto pan is bit 0 alone, so switching it on turns 0x6A into 0x6B. Writing a plain 1 would
    // wipe the bits above it.
    EXPECT_EQ(p.engine().editPatch().ext[1], 0x6B);
    // Without this the earlier point for the same parameter would be sent again along with the new
    // one.
    changes.clear();
    changes.add(id::kAutoPan, 0, 0.0);
    ASSERT_EQ(p.block(16, &changes), kResultOk);
    EXPECT_EQ(p.engine().editPatch().ext[1], 0x6A);
}

TEST(VstParameters, ControllerMappingCoversControllersPressureBendAndProgramChange) {
    InProcess p;
    IMidiMapping* mapping = p.instance().midiMapping();
    ASSERT_NE(mapping, nullptr);
    struct Case {
        int32 bus;
        int16 channel;
        CtrlNumber controller;
        bool mapped;
    };
    // Numbers 128, 129 and 130 are VST's additions to the 128 MIDI controllers: aftertouch, pitch
    // bend and program change. 131 and -1 lie just outside on either side, and bus 1 does not
    // exist.
    const Case cases[] = {{0, 0, 0, true},    {0, 15, 7, true},  {0, 3, 127, true},
                          {0, 0, 128, true},  {0, 0, 129, true}, {0, 0, 130, true},
                          {0, 0, 131, false}, {1, 0, 7, false},  {0, 0, -1, false}};
    for (const Case& k : cases) {
        ParamID pid = 0;
        const tresult r = mapping->getMidiControllerAssignment(k.bus, k.channel, k.controller, pid);
        EXPECT_EQ(r == kResultTrue, k.mapped) << k.bus << "/" << k.controller;
        if (k.mapped) {
            // The channel plays no part: all channels share one set of parameters, so 129 is
            // 10129, "Pitch Bend", on each of them.
            EXPECT_EQ(pid, 10000u + static_cast<ParamID>(k.controller));
        }
    }
}

TEST(VstParameters, MappedMessagesGoOnTheEnginesChannelAndRepeatsAreIgnored) {
    InProcess p;
    p.start();
    // Omni off, MIDI channel 3: mapped messages must follow the channel.
    p.engine().setMidiChannel(2);
    ASSERT_EQ(p.block(16), kResultOk);
    ASSERT_FALSE(p.engine().master().omni);
    ParameterChanges changes;
    changes.add(id::kPitchBend, 0, 0.5);     // the default: ignored
    changes.add(id::kFirstMidi + 1, 0, 0.0); // the default: ignored
    changes.add(id::kProgramChange, 0, 0.0); // program change 0 at the default: ignored
    ASSERT_EQ(p.block(16, &changes), kResultOk);
    // 8192 is the centre of the 14-bit range 0 to 16383.
    EXPECT_EQ(p.engine().part(0).bend, 8192);

    // Select program 5 first, then flush the defaults again: still program 5.
    changes.clear();
    changes.add(id::kPatch, 0, 5 / 1199.0);
    ASSERT_EQ(p.block(16, &changes), kResultOk);
    changes.clear();
    changes.add(id::kProgramChange, 0, 0.0);
    ASSERT_EQ(p.block(16, &changes), kResultOk);
    EXPECT_EQ(p.engine().currentProgram(), 5) << "a flushed program change 0 does nothing";

    changes.clear();
    // The first value that differs from the one last seen, so this one has to reach the engine.
    changes.add(id::kPitchBend, 0, 1.0);
    ASSERT_EQ(p.block(16, &changes), kResultOk);
    EXPECT_EQ(p.engine().part(0).bend, 16383);
    changes.clear();
    // The same 0.5 that was ignored at the start now counts, because the last value was 1.0: what
    // is dropped is a repeat, not the default as such. 0.5 * 16384 is 8192, whose upper seven bits
    // are 0x40 and lower seven 0.
    changes.add(id::kPitchBend, 0, 0.5);
    ASSERT_EQ(p.block(16, &changes), kResultOk);
    EXPECT_EQ(p.engine().part(0).bend, 8192) << "E0 00 40";
}

// Dropping repeats suits controllers that set a state, but CC 6 and CC 96 are actions, and there a
// second equal value means a second action.
TEST(VstParameters, RepeatedMappedValuesActOnlyForDataEntryAndIncrements) {
    InProcess p;
    p.start();
    // Select VCF Frequency by NRPN, then data entry (CC 6) twice with the same
    // value after a change in between: both writes arrive.
    ParameterChanges changes;
    changes.add(id::kFirstMidi + 99, 0, 0.0);
    // In MIDI, CC 99 and CC 98 are the high and low half of an NRPN number, here 0 and 21.
    // Dividing by 127 survives the way back: 21 / 127 * 128 is 21.17, rounded down to 21.
    changes.add(id::kFirstMidi + 98, 0, 21 / 127.0);
    ASSERT_EQ(p.block(16, &changes), kResultOk);
    const int cutoff = matrix::kParameterByte[21];
    for (const int value : {30, 31, 30}) {
        changes.clear();
        changes.add(id::kFirstMidi + 6, 0, value / 127.0);
        ASSERT_EQ(p.block(16, &changes), kResultOk);
        EXPECT_EQ(p.engine().editPatch().data[cutoff], value);
    }
    // Increment (CC 96) repeated with one value: every one counts.
    const std::uint32_t before = p.engine().editGeneration();
    // The cutoff stands at 30 from the loop above, so three increments must end at 33. If equal
    // values were merged, it would stop at 31.
    for (int i = 0; i < 3; ++i) {
        changes.clear();
        changes.add(id::kFirstMidi + 96, 0, 1 / 127.0);
        ASSERT_EQ(p.block(16, &changes), kResultOk);
    }
    EXPECT_EQ(p.engine().editPatch().data[cutoff], 33);
    EXPECT_GT(p.engine().editGeneration(), before);

    // All sound off (CC 120) at its default, as a host flushing every
    // parameter sends it: the held note keeps sounding.
    EventList notes;
    // A held note is the witness: had CC 120 been acted on, the note would have been silenced.
    notes.noteOn(0, 0, 60, 1.0f);
    ASSERT_EQ(p.block(16, nullptr, &notes), kResultOk);
    changes.clear();
    changes.add(id::kFirstMidi + 120, 0, 0.0);
    ASSERT_EQ(p.block(16, &changes), kResultOk);
    EXPECT_EQ(p.engine().part(0).heldCount, 1);
}

// Compares three views of a new instance: the default each parameter declares, the value the
// controller reports and, up to kLastRefreshed, the value read back from the engine.
TEST(VstParameters, AFreshInstancesValuesAreItsDeclaredDefaults) {
    InProcess p;
    IEditController& c = p.instance().controller();
    for (int32 i = 0; i < c.getParameterCount(); ++i) {
        ParameterInfo info{};
        c.getParameterInfo(i, info);
        EXPECT_DOUBLE_EQ(c.getParamNormalized(info.id), info.defaultNormalizedValue) << info.id;
        if (info.id <= id::kLastRefreshed) {
            EXPECT_NEAR(p.processor().engineValue(info.id), info.defaultNormalizedValue, 1e-9)
                << "what the engine plays: " << info.id;
        }
    }
    // Written as a float on purpose. 0.8f widened to double is about 0.800000012, which
    // EXPECT_DOUBLE_EQ tells apart from 0.8.
    EXPECT_DOUBLE_EQ(infoOf(c, 1).defaultNormalizedValue, 0.8f) << "the engine's volume";
    // CC 7 is channel volume and starts fully open, matching the 127 checked at the end of this
    // test.
    EXPECT_DOUBLE_EQ(infoOf(c, 10007).defaultNormalizedValue, 1.0);
    EXPECT_DOUBLE_EQ(infoOf(c, 10129).defaultNormalizedValue, 0.5);

    // A host that applies every default again changes nothing the engine plays.
    p.start();
    // A copy, not a reference, since the engine may change its patch in the block below.
    const matrix::Patch before = p.engine().editPatch();
    ParameterChanges changes;
    // All the parameters go into one block at sample 0, including the patch, the program change
    // and controllers that would reset or silence something if they were acted on.
    for (int32 i = 0; i < c.getParameterCount(); ++i) {
        ParameterInfo info{};
        c.getParameterInfo(i, info);
        changes.add(info.id, 0, info.defaultNormalizedValue);
    }
    ASSERT_EQ(p.block(64, &changes), kResultOk);
    EXPECT_EQ(p.engine().editPatch().data, before.data);
    EXPECT_EQ(p.engine().currentProgram(), 0);
    EXPECT_EQ(p.engine().part(0).volumeController, 127);
}

TEST(VstParameters, TheRefreshShowsEngineChangesOnceTheQueueIsQuiet) {
    InProcess p;
    p.start();
    p.advance(0.25);
    // Calls recorded while starting up are dropped, so the count below belongs to the edit alone.
    p.handler().clear();
    // An editor edit through the link: NRPN for VCF Frequency = 17.
    auto link = p.processor().link();
    // Raw MIDI in a fixed order: data entry writes to the parameter selected beforehand, so the
    // two selecting messages must come before the value.
    for (const std::vector<std::uint8_t>& m :
         {std::vector<std::uint8_t>{0xB0, 99, 0}, {0xB0, 98, 21}, {0xB0, 6, 17}})
        link->sendToEngine(m);
    // The block comes before the wait, so that the engine has taken the edit by the time the
    // refresh compares values.
    ASSERT_EQ(p.block(64), kResultOk);
    p.advance(0.1);
    const double expected = 17 / 127.0;
    EXPECT_NEAR(p.instance().controller().getParamNormalized(1021), expected, 1e-12);
    // Three messages but one changed parameter, and a single request to the host. The flag asks it
    // to read the parameter values again.
    EXPECT_EQ(p.handler().count(Call::restartComponent), 1);
    EXPECT_EQ(p.handler().entries().back().flags, kParamValuesChanged);

    // Nothing moved: no refresh, no restart.
    p.handler().clear();
    p.advance(0.3);
    // Called directly for its return value, which is false when no value differs from what the
    // controller already shows. The pump then gives a wrongly queued restart the chance to arrive
    // before the count.
    EXPECT_FALSE(p.processor().refreshParameters());
    p.pump();
    EXPECT_EQ(p.handler().count(Call::restartComponent), 0);
}

// A change made in the editor has to look like a user's gesture to the host, begin, perform and
// end in that order, or the host could not record it as automation.
TEST(VstParameters, VoicesFromTheEditorArePerformedAsAHostEdit) {
    InProcess p;
    p.start();
    p.handler().clear();
    p.processor().link()->setPolyphony(12);
    const auto entries = p.handler().entries();
    // At least three, as other calls may follow; only the first three and their order are fixed.
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[0].call, Call::beginEdit);
    EXPECT_EQ(entries[1].call, Call::performEdit);
    // The normalized form of twelve voices, the upper of the two values.
    EXPECT_DOUBLE_EQ(entries[1].value, 1.0);
    EXPECT_EQ(entries[2].call, Call::endEdit);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(entries[static_cast<std::size_t>(i)].id, id::kVoices);
    // The link reports the new number before any block has run; the engine's own voice count is
    // checked after one.
    EXPECT_EQ(p.processor().link()->polyphony(), 12);
    ASSERT_EQ(p.block(16), kResultOk);
    EXPECT_EQ(p.engine().voiceCount(), 12);
}

TEST(VstParameters, TitlesAreUtf16WithBrokenBytesAsOneReplacementEach) {
    struct Case {
        std::string_view utf8;
        std::u16string utf16;
    };
    // The second row has characters of two, three and four bytes, the last becoming a surrogate
    // pair. In the broken rows one malformed sequence gives one U+FFFD however many bytes it has,
    // while stray bytes count singly. The "z" shows that decoding resumes at the right byte and
    // doesn't swallow the letter.
    const Case cases[] = {
        {"Bus 1", u"Bus 1"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9", u"\u00E9\u20AC\U0001F3B9"},
        {"\xED\xA0\x80z", u"\uFFFDz"},             // an encoded surrogate
        {"\xF4\x90\x80\x80z", u"\uFFFDz"},         // past U+10FFFF
        {"\xC0\xAFz", u"\uFFFDz"},                 // overlong
        {"\xE2\x82z", u"\uFFFDz"},                 // cut short before a letter
        {"a\xF0\x9F\x8E", u"a\uFFFD"},             // cut short at the end
        {"\x80\xBF\xFFz", u"\uFFFD\uFFFD\uFFFDz"}, // stray bytes
    };
    for (const Case& k : cases) {
        EXPECT_EQ(vorn::utf16FromUtf8(k.utf8), k.utf16) << k.utf8;
        // Text that has been repaired once must pass through both conversions unchanged. The
        // comparison is made in UTF-16 because broken input can't come back as the same bytes.
        const std::string back = vorn::utf8FromUtf16(vorn::utf16FromUtf8(k.utf8).c_str());
        EXPECT_EQ(vorn::utf16FromUtf8(back), k.utf16) << k.utf8;
    }
    // A high half followed by a letter and a low half with no partner, each of which must become
    // its own replacement.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    // EF BF BD is U+FFFD in UTF-8. The literal is split because "b" is a hex digit and would be
    // read as part of the escape before it.
    EXPECT_EQ(vorn::utf8FromUtf16(lone), "a\xEF\xBF\xBD"
                                         "b\xEF\xBF\xBD");

    // A long title is cut to fit and never halves a pair.
    String128 fixed{};
    // String128 has room for 127 units and the terminator. After 126 letters only one unit is left
    // and the character needs two, so it is dropped whole.
    vorn::copyUtf16(std::string(126, 'x') + "\xF0\x9F\x8E\xB9", fixed);
    EXPECT_EQ(std::u16string(fixed), std::u16string(126, u'x'));
}

} // namespace
