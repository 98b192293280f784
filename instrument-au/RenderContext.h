#pragma once

#include "MessageRing.h"
#include "MidiByteParser.h"
#include "RenderFence.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace matrix {
class MatrixEngine;
}

// What one instrument's render callback needs: the engine, the parsers, the
// render buffers, the host's MIDI output and the two rings to and from the
// editor. One per instrument, created with it and freed with it.
//
// Everything but the rings' producer sides and the fence belongs to the render
// thread while render resources are allocated; the host's thread changes it
// only while no render runs (before allocation, or behind the fence).
struct RenderContext {
    // The host's MIDI output: one message (or a piece of SysEx) at a sample
    // time, on a cable. Called on the render thread.
    using MidiOutput = std::function<std::int32_t(std::int64_t sampleTime, std::uint8_t cable,
                                                  std::int64_t length, const std::uint8_t* bytes)>;

    static constexpr std::size_t kInitialFrames = 4096;
    static constexpr std::size_t kScratchSize = 1024; // bytes: the longest editor message taken

    explicit RenderContext(matrix::MatrixEngine& engine);
    RenderContext(const RenderContext&) = delete;
    RenderContext& operator=(const RenderContext&) = delete;

    // Render thread. The engine's SysEx output: into `toEditor` while the
    // editor's messages are drained (a refused push drops the reply), else to
    // the host's MIDI output at `sampleTime` on cable 0, else dropped.
    void routeEngineOutput(const std::uint8_t* bytes, int length) noexcept;
    // The same, in the shape of the engine's output function; `context` is the
    // RenderContext.
    static void engineOutput(void* context, const std::uint8_t* bytes, int length) noexcept;

    // Render thread. Feeds every message waiting in `toEngine` to the engine,
    // with `draining` set, so that the engine's answers go to the editor.
    void drainEditorMessages() noexcept;

    matrix::MatrixEngine* engine;
    // Host events. The editor's messages have a parser of their own, so that a
    // host SysEx arriving over several render calls is never cut by them.
    MidiByteParser parser;
    MidiByteParser editorParser;
    std::vector<float> left;
    std::vector<float> right;
    // Sample time of the next sample to render; the time of MIDI sent to the host.
    std::int64_t sampleTime = 0;
    MidiOutput midiOut;   // kept while render resources are allocated
    MessageRing toEngine; // editor → engine: main thread writes, render thread reads
    MessageRing toEditor; // engine → editor: render thread writes, main thread reads
    bool draining = false;
    std::array<std::uint8_t, kScratchSize> scratch{};
    // Keeps state restores and resets of the host's thread out of render calls.
    RenderFence fence;
};
