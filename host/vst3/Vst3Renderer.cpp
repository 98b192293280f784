/*
 * Renders a performance offline by cutting it into blocks and feeding each one to a started
 * plug-in instance. Set-up values and host events become parameter points or note events with
 * offsets inside the block; the plug-in fills two channel buffers, which go to the sink. An error
 * from a block or the sink ends the loop, and the instance is stopped either way. The text
 * returned is the error, left empty when the render succeeds.
 */
#include "Vst3Renderer.h"

#include "ParameterIds.h"
#include "PatchBytes.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <algorithm>

namespace host::vst3 {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

namespace id = vorn::parameter;

constexpr int kLastProgram = matrix::kProgramCount - 1;
constexpr int kSingleUnitVoices = 6;
constexpr int kWidestStereo = 127;

// False, with the reason in `error`, when a setting is outside the plug-in's range.
bool checkSetup(const UnitSetup& setup, std::string& error) {
    // A setting that is absent passes. The first one out of range ends the check, so `error`
    // describes that one.
    return (!setup.program || checkSetupRange("program", *setup.program, 0, kLastProgram, error)) &&
           (!setup.stereoWidth ||
            checkSetupRange("stereo width", *setup.stereoWidth, 0, kWidestStereo, error));
}

// The set-up as points at frame 0, normalised as the plug-in reads them.
void addSetup(const UnitSetup& setup, ParameterChanges& changes) {
    if (setup.program)
        changes.add(id::kPatch, 0, *setup.program / static_cast<double>(kLastProgram));
    // A two-way switch: 6 voices or fewer give 0.0, 7 or more give 1.0.
    if (setup.voices) changes.add(id::kVoices, 0, *setup.voices > kSingleUnitVoices ? 1.0 : 0.0);
    // Width 0 maps to 0.0 and 127 to 1.0.
    if (setup.stereoWidth)
        changes.add(id::kStereoSpread, 0, *setup.stereoWidth / static_cast<double>(kWidestStereo));
    if (setup.autoPan) changes.add(id::kAutoPan, 0, 1.0);
}

// One MIDI message of the block as a VST 3 host passes it on.
void addMessage(Vst3Instance& instance, const std::vector<std::uint8_t>& bytes, int32 offset,
                ParameterChanges& changes, EventList& events) {
    if (bytes.empty()) return;
    const std::uint8_t status = bytes[0];
    if (status == 0xF0) {
        events.sysex(offset, bytes);
        return;
    }
    // Bytes below 0x80 are data without a status, and those from 0xF1 up are system messages
    // without a channel; both are dropped.
    if (status < 0x80 || status >= 0xF0) return;
    const auto channel = static_cast<int16>(status & 0x0F);
    // A missing data byte reads as 0, so a truncated message does not read past the end. A note-on
    // without its velocity is thereby handled as a release.
    const int data1 = bytes.size() > 1 ? bytes[1] & 0x7F : 0;
    const int data2 = bytes.size() > 2 ? bytes[2] & 0x7F : 0;
    // Controllers travel as parameter points, not events. The plug-in's mapping on bus 0 names the
    // parameter for this channel; without a mapping or an assignment the message is dropped.
    const auto mapped = [&](int controller, double value) {
        IMidiMapping* mapping = instance.midiMapping();
        ParamID id = 0;
        if (mapping != nullptr &&
            mapping->getMidiControllerAssignment(0, channel, static_cast<CtrlNumber>(controller),
                                                 id) == kResultTrue)
            changes.add(id, offset, value);
    };
    switch (status & 0xF0) {
    case 0x90:
        if (data2 > 0) {
            events.noteOn(offset, channel, static_cast<int16>(data1), data2 / 127.0f);
            return;
        }
        // A note-on of velocity 0 is a release at the middle velocity.
        events.noteOff(offset, channel, static_cast<int16>(data1), 64 / 127.0f);
        return;
    case 0x80:
        events.noteOff(offset, channel, static_cast<int16>(data1), data2 / 127.0f);
        return;
    case 0xA0:
        events.polyPressure(offset, channel, static_cast<int16>(data1), data2 / 127.0f);
        return;
    case 0xB0:
        mapped(data1, data2 / 127.0);
        return;
    case 0xC0:
        // Program change, channel pressure and pitch bend share the controller route, using VST
        // 3's extra controller numbers above the 7-bit range.
        mapped(kCtrlProgramChange, data1 / 127.0);
        return;
    case 0xD0:
        mapped(kAfterTouch, data1 / 127.0);
        return;
    case 0xE0:
        // Joins two 7-bit halves, high part second: data bytes 0 and 64 give 8192, about 0.5, and
        // 127 and 127 give 16383, exactly 1.0.
        mapped(kPitchBend, ((data2 << 7) | data1) / 16383.0);
        return;
    default:
        return;
    }
}

} // namespace

// Expects an instance that is not yet started. The settings are checked before start, so a bad one
// returns without touching the plug-in.
std::string renderOffline(Vst3Instance& instance, const Vst3RenderSettings& settings,
                          std::span<const HostEvent> events, std::int64_t frames,
                          const RenderedBlockSink& sink, const std::function<void()>& pump) {
    // At least 1, since a block size of 0 would keep the loop below from advancing.
    const int32 block = std::max<int32>(1, settings.blockSize);
    std::string error;
    if (!checkSetup(settings.setup, error)) return error;
    if (!instance.start(settings.sampleRate, block, kOffline))
        return "the plug-in refused stereo output at 32-bit samples";
    // A private copy, sorted stably so that events at the same time keep their given order. It is
    // not altered during the loop, which keeps the sysex pointers in the event list valid through
    // process.
    std::vector<HostEvent> ordered(events.begin(), events.end());
    std::stable_sort(ordered.begin(), ordered.end(), [](const HostEvent& a, const HostEvent& b) {
        return a.sampleTime < b.sampleTime;
    });

    // One block's output, silent before each call as a fresh buffer is.
    std::vector<float> left(static_cast<std::size_t>(block));
    std::vector<float> right(static_cast<std::size_t>(block));
    ParameterChanges changes;
    EventList list;
    std::size_t next = 0;
    for (std::int64_t start = 0; start < frames; start += block) {
        // The last block may be short: 1000 frames in blocks of 512 give 512 and then 488.
        const auto count = static_cast<int32>(std::min<std::int64_t>(block, frames - start));
        changes.clear();
        list.clear();
        // Added ahead of the performance, so an event at frame 0 for the same parameter comes
        // after the set-up point.
        if (start == 0) addSetup(settings.setup, changes);
        // Takes the events before this block's end: with blocks of 512, one at frame 600 waits for
        // the second block and gets offset 88. Events at or beyond `frames` are not sent.
        for (; next < ordered.size() && ordered[next].sampleTime < start + count; ++next) {
            const HostEvent& e = ordered[next];
            // The clamp moves events with a negative time to frame 0 of the first block; later
            // blocks have no overdue events.
            const auto offset = static_cast<int32>(std::max<std::int64_t>(e.sampleTime - start, 0));
            // Events other than MIDI carry a parameter address and a value that is passed on
            // without scaling.
            if (e.kind == HostEvent::Kind::midi)
                addMessage(instance, e.bytes, offset, changes, list);
            else
                changes.add(static_cast<ParamID>(e.address), offset, e.value);
        }
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        float* outputs[2] = {left.data(), right.data()};
        if (instance.process(count, &changes, &list, outputs, 2) != kResultOk) {
            error = "the plug-in failed to process a block";
            break;
        }
        // The sink receives `count` valid samples per channel, not the full buffer length, and can
        // end the render by returning false.
        if (!sink(left.data(), right.data(), static_cast<AUAudioFrameCount>(count), error)) break;
        // Runs between blocks on this same thread, so the caller can serve the plug-in's timers
        // and descriptors.
        if (pump) pump();
    }
    instance.stop();
    return error;
}

} // namespace host::vst3
