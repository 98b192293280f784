// The state stream a host keeps in its project.
#include "VstTestSupport.h"

#include "ParameterIds.h"
#include "StateStream.h"
#include "VornVSTLink.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

using namespace vsttest;
using namespace Steinberg;
using namespace Steinberg::Vst;
using Bytes = std::vector<std::uint8_t>;

// Lowest byte first: 0x564F524E becomes 4E 52 4F 56, whatever the byte order of the machine.
void put32(Bytes& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t get32(const Bytes& bytes, std::size_t at) {
    std::uint32_t value = 0;
    // The checked access throws on a stream that is too short, so the test fails instead of
    // reading past the end.
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(bytes.at(at + i)) << (8 * i);
    return value;
}

// Builds a stream by hand: three words (magic, version, blob length), the blob, then the optional
// parts. Leaving out the editor part writes nothing, while an empty one writes a length of 0. A
// volume therefore needs an editor part before it, or its bits would stand where the editor length
// is read.
Bytes stream(std::int32_t version, const Bytes& blob, std::optional<Bytes> editor,
             std::optional<float> volume) {
    Bytes out;
    put32(out, 0x564F524E);
    put32(out, static_cast<std::uint32_t>(version));
    put32(out, static_cast<std::uint32_t>(blob.size()));
    out.insert(out.end(), blob.begin(), blob.end());
    if (editor) {
        put32(out, static_cast<std::uint32_t>(editor->size()));
        out.insert(out.end(), editor->begin(), editor->end());
    }
    if (volume) {
        std::uint32_t raw = 0;
        // Copies the bits of the float unchanged; a cast would turn 0.5 into 0.
        std::memcpy(&raw, &*volume, 4);
        put32(out, raw);
    }
    return out;
}

Bytes saved(InProcess& p) {
    Bytes bytes;
    EXPECT_TRUE(p.instance().saveState(bytes));
    return bytes;
}

TEST(VstState, AFreshStreamHoldsTheBlobNoEditorStateAndTheVolume) {
    InProcess p;
    const Bytes bytes = saved(p);
    const Bytes blob = p.engine().saveState();
    // Three header words of 4 bytes make 12; after the blob come the editor length and the volume,
    // 4 bytes each.
    ASSERT_EQ(bytes.size(), 12 + blob.size() + 4 + 4);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0x4E, 0x52, 0x4F, 0x56}));
    EXPECT_EQ(get32(bytes, 4), 2u);
    EXPECT_EQ(get32(bytes, 8), blob.size());
    EXPECT_EQ(Bytes(bytes.begin() + 12, bytes.begin() + 12 + static_cast<long>(blob.size())), blob);
    EXPECT_EQ(get32(bytes, 12 + blob.size()), 0u) << "no editor state yet";
    // The bit pattern of 0.8f is 0x3F4CCCCD, lowest byte first.
    EXPECT_EQ(Bytes(bytes.end() - 4, bytes.end()), (Bytes{0xCD, 0xCC, 0x4C, 0x3F})) << "0.8";
}

TEST(VstState, EveryRefusalLeavesTheStateAsItWas) {
    InProcess p;
    p.start();
    const Bytes before = saved(p);
    const Bytes blob = p.engine().saveState();
    Bytes badMagic = stream(2, blob, Bytes{}, 0.5f);
    badMagic[0] ^= 0xFF;
    Bytes shortBlob = stream(2, blob, std::nullopt, std::nullopt);
    // The header still gives the full blob length, but the last 10 bytes are gone.
    shortBlob.resize(shortBlob.size() - 10);
    Bytes hugeLength;
    put32(hugeLength, 0x564F524E);
    put32(hugeLength, 2);
    // 64 MiB and one byte, with no data behind it: the length must be refused without being
    // believed.
    put32(hugeLength, 0x4000001);
    Bytes brokenBlob = blob;
    // The stream around this blob is well formed, so only the engine's own check of the contents
    // can refuse it.
    brokenBlob[0] ^= 0xFF;
    const Bytes refused[] = {
        {},
        {0x4E, 0x52},
        badMagic,
        stream(3, blob, Bytes{}, 0.5f),
        stream(0, blob, Bytes{}, 0.5f),
        hugeLength,
        shortBlob,
        stream(2, {}, Bytes{}, 0.5f),
        stream(2, brokenBlob, Bytes{}, 0.5f),
        stream(2, Bytes(blob.begin(), blob.begin() + 8), Bytes{}, 0.5f),
    };
    for (std::size_t i = 0; i < std::size(refused); ++i) {
        EXPECT_EQ(p.instance().loadState(refused[i]), kResultFalse) << "case " << i;
        // The whole saved state is compared after each case, so a stream that was refused only
        // after part of it had been applied would show.
        EXPECT_EQ(saved(p), before) << "case " << i;
    }
}

TEST(VstState, TheEditorPartAndTheVolumeByVersion) {
    const Bytes editor = {1, 2, 3, 4, 5};
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        Bytes (*make)(const Bytes& blob, const Bytes& editor);
        bool editorRestored;
        // 0.8 is the volume of a fresh instance, expected wherever the stream gives no usable one.
        float volume;
    };
    const Case cases[] = {
        {"version 2, everything",
         [](const Bytes& b, const Bytes& e) { return stream(2, b, e, 0.3f); }, true, 0.3f},
        {"version 1 keeps the volume",
         [](const Bytes& b, const Bytes& e) { return stream(1, b, e, std::nullopt); }, true, 0.8f},
        {"ends after the blob",
         [](const Bytes& b, const Bytes&) { return stream(2, b, std::nullopt, std::nullopt); },
         false, 0.8f},
        {"editor length one above the limit",
         [](const Bytes& b, const Bytes&) {
             Bytes s = stream(2, b, std::nullopt, std::nullopt);
             // Only the length is written, with none of its bytes. The blob before it is intact,
             // so the load still succeeds and just the editor part is passed over.
             put32(s, 0x100000);
             return s;
         },
         false, 0.8f},
        {"editor bytes cut short",
         [](const Bytes& b, const Bytes& e) {
             Bytes s = stream(2, b, e, std::nullopt);
             // The length says 5 but only 4 bytes follow; a partial editor state must not be
             // handed on.
             s.pop_back();
             return s;
         },
         false, 0.8f},
        {"empty editor part, then the volume",
         [](const Bytes& b, const Bytes&) { return stream(2, b, Bytes{}, 0.6f); }, false, 0.6f},
        {"a volume that is not a number",
         [](const Bytes& b, const Bytes& e) { return stream(2, b, e, NAN); }, true, 0.8f},
    };
    for (const Case& c : cases) {
        // The blob comes from a second instance on program 42, so finding 42 in the loaded one
        // shows that the blob was applied.
        InProcess source;
        source.start();
        ParameterChanges changes;
        changes.add(vorn::parameter::kPatch, 0, 42 / 1199.0);
        ASSERT_EQ(source.block(16, &changes), kResultOk);
        const Bytes blob = source.engine().saveState();

        InProcess p;
        p.start();
        std::vector<Bytes> restored;
        p.processor().link()->setEditorStateRestored(
            [&restored](const Bytes& state) { restored.push_back(state); });
        p.handler().clear();
        ASSERT_EQ(p.instance().loadState(c.make(blob, editor)), kResultOk) << c.name;
        // Read before the pump: program and volume are in the engine as soon as loadState returns.
        EXPECT_EQ(p.engine().currentProgram(), 42) << c.name;
        EXPECT_FLOAT_EQ(p.engine().masterVolume(), c.volume) << c.name;
        // Lets the work queued by the load run, so that the counts of callbacks and restarts below
        // are final.
        p.pump();
        EXPECT_EQ(restored.size(), c.editorRestored ? 1u : 0u) << c.name;
        EXPECT_EQ(p.processor().link()->editorState().has_value(), c.editorRestored) << c.name;
        // The host sees the restored program.
        EXPECT_NEAR(p.instance().controller().getParamNormalized(vorn::parameter::kPatch),
                    42 / 1199.0, 1e-12)
            << c.name;
        EXPECT_EQ(p.handler().count(Call::restartComponent), 1) << c.name;
    }
}

TEST(VstState, SavedLoadedIntoASecondInstanceAndSavedAgainGivesTheSameBytes) {
    InProcess first;
    first.start();
    ParameterChanges changes;
    // Program, one edited value, volume and editor state are all set, so that the comparison of
    // the bytes covers each part of the stream with something other than its default.
    changes.add(vorn::parameter::kPatch, 0, 300 / 1199.0);
    changes.add(1021, 0, 0.25);
    changes.add(vorn::parameter::kVolume, 0, 0.4);
    ASSERT_EQ(first.block(16, &changes), kResultOk);
    first.processor().link()->setEditorState({9, 8, 7});
    const Bytes bytes = saved(first);

    // This instance is never started: a host may restore a project before it begins to process.
    InProcess second;
    ASSERT_EQ(second.instance().loadState(bytes), kResultOk);
    EXPECT_EQ(saved(second), bytes);
    EXPECT_EQ(second.processor().link()->editorState(), (Bytes{9, 8, 7}));
}

TEST(VstState, SetStateWhileAnotherThreadProcessesNeverRaces) {
    InProcess source;
    source.start();
    ParameterChanges program;
    program.add(vorn::parameter::kPatch, 0, 77 / 1199.0);
    ASSERT_EQ(source.block(16, &program), kResultOk);
    const Bytes state = saved(source);

    InProcess p;
    p.start(48000.0, 256);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        float* outputs[2] = {left.data(), right.data()};
        EventList events;
        int n = 0;
        while (!stop.load()) {
            events.clear();
            // The keys run from 48 to 71 and start again, so that voices are sounding while the
            // state is replaced.
            events.noteOn(0, 0, static_cast<int16>(48 + n % 24), 0.7f);
            events.noteOff(128, 0, static_cast<int16>(48 + n % 24), 0.7f);
            EXPECT_EQ(p.instance().process(256, nullptr, &events, outputs), kResultOk);
            ++n;
            blocks.fetch_add(1);
        }
    });
    for (int i = 0; i < 20; ++i) {
        const int seen = blocks.load();
        ASSERT_EQ(p.instance().loadState(state), kResultOk);
        // Waits for two more finished blocks before loading again. One may already have been
        // running when the count was read, the other began later, so the 20 loads are spread over
        // the processing.
        while (blocks.load() < seen + 2)
            std::this_thread::yield();
    }
    stop.store(true);
    // The engine is read directly below, which needs the audio thread to have ended.
    audio.join();
    EXPECT_EQ(p.engine().currentProgram(), 77);
}

} // namespace
