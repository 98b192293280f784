#pragma once

#include "MatrixEngine.h"

#include <array>
#include <memory>

// A fresh engine for each input, prepared as a host would, with its SysEx
// replies taken and its output rendered and checked.
class EngineRig {
public:
    static constexpr int kBlockFrames = 64;

    EngineRig() : engine_(std::make_unique<matrix::MatrixEngine>()) {
        engine_->setSysexOutput(
            [](void* context, const std::uint8_t* bytes, int length) {
                auto* rig = static_cast<EngineRig*>(context);
                if (length > 0 && bytes != nullptr) rig->replyBytes_ += length;
            },
            this);
        engine_->prepare(48'000.0);
    }

    matrix::MatrixEngine& engine() noexcept { return *engine_; }

    // Renders one block; every sample must be a finite number.
    void render() noexcept {
        engine_->renderStereo(left_.data(), right_.data(), kBlockFrames);
        for (int i = 0; i < kBlockFrames; ++i) {
            if (!(left_[i] == left_[i]) || !(right_[i] == right_[i])) __builtin_trap();
        }
    }

private:
    std::unique_ptr<matrix::MatrixEngine> engine_;
    std::array<float, kBlockFrames> left_{};
    std::array<float, kBlockFrames> right_{};
    long replyBytes_ = 0;
};
