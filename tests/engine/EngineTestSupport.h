#pragma once

#include "MatrixEngine.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace enginetest {

// An engine prepared at 44.1 kHz, with helpers to feed it MIDI the way the host
// does (one complete message per call) and to record its SysEx replies.
class EngineFixture {
public:
    EngineFixture() : engine_(std::make_unique<matrix::MatrixEngine>()) {
        engine_->prepare(44100.0);
        engine_->setSysexOutput(&EngineFixture::record, this);
    }

    matrix::MatrixEngine& engine() { return *engine_; }

    void midi(std::initializer_list<int> bytes) {
        std::vector<std::uint8_t> b;
        for (int v : bytes)
            b.push_back(static_cast<std::uint8_t>(v));
        engine_->handleMidi(b.data(), static_cast<int>(b.size()));
    }
    void cc(int controller, int value, int channel = 0) {
        midi({0xB0 | channel, controller, value});
    }
    void nrpn(int parameter, int value) {
        cc(99, parameter >> 7);
        cc(98, parameter & 0x7F);
        cc(6, value);
    }
    void rpn(int parameter, int value) {
        cc(101, parameter >> 7);
        cc(100, parameter & 0x7F);
        cc(6, value);
    }
    void sysex(const std::vector<std::uint8_t>& bytes) {
        engine_->handleSysex(bytes.data(), static_cast<int>(bytes.size()));
    }
    void drain() { engine_->drainCommands(); }
    // Renders and throws away frames samples (commands are drained first).
    void renderFrames(int frames) {
        std::vector<float> l(static_cast<std::size_t>(frames)), r(static_cast<std::size_t>(frames));
        engine_->renderStereo(l.data(), r.data(), frames);
    }
    int editByte(int index) const {
        return engine_->editPatch().data[static_cast<std::size_t>(index)];
    }

    std::vector<std::vector<std::uint8_t>> replies;

private:
    static void record(void* self, const std::uint8_t* bytes, int length) {
        static_cast<EngineFixture*>(self)->replies.emplace_back(bytes, bytes + length);
    }
    std::unique_ptr<matrix::MatrixEngine> engine_;
};

} // namespace enginetest
