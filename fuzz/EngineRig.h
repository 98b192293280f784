#pragma once

#include "MatrixEngine.h"

#include <array>
#include <cmath>
#include <memory>

// A fresh engine for each input, prepared as a host would, with its SysEx
// replies taken and its output rendered and checked.
class EngineRig {
public:
    static constexpr int kBlockFrames = 64;

    EngineRig() : engine_(std::make_unique<matrix::MatrixEngine>()) {
        // Replies go nowhere: what matters is that producing them is safe.
        engine_->setSysexOutput([](void*, const std::uint8_t*, int) {}, nullptr);
        engine_->prepare(48'000.0);
    }

    matrix::MatrixEngine& engine() noexcept { return *engine_; }

    // Renders one block; every sample must be a finite number.
    void render() noexcept {
        engine_->renderStereo(left_.data(), right_.data(), kBlockFrames);
        for (int i = 0; i < kBlockFrames; ++i) {
            if (!std::isfinite(left_[i]) || !std::isfinite(right_[i])) __builtin_trap();
        }
    }

private:
    std::unique_ptr<matrix::MatrixEngine> engine_;
    std::array<float, kBlockFrames> left_{};
    std::array<float, kBlockFrames> right_{};
};
