#pragma once

#include "MatrixAudioUnit.h"

#include "audiounit/AURenderEventListBuilder.h"
#include "audiounit/AudioUnitErrors.h"
#include "audiounit/OwnedAudioBufferList.h"
#include "foundation/MainQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

// Audio of one render call, copied out of the unit's or the list's buffers.
struct RenderedAudio {
    OSStatus status = noErr;
    std::vector<std::vector<float>> channels;

    float peak() const {
        float p = 0.0f;
        for (const auto& channel : channels)
            for (const float sample : channel)
                p = std::max(p, std::fabs(sample));
        return p;
    }
};

inline RenderedAudio renderUnit(MatrixAudioUnit& unit, AUAudioFrameCount frames, double sampleTime,
                                const AURenderEvent* events = nullptr,
                                std::uint32_t bufferCount = 2, bool withData = true) {
    OwnedAudioBufferList output(bufferCount, std::max<AUAudioFrameCount>(frames, 1), withData);
    output.prepare(frames);
    AudioTimeStamp time;
    time.sampleTime = sampleTime;
    AudioUnitRenderActionFlags flags = 0;
    RenderedAudio audio;
    audio.status = unit.renderBlock()(&flags, &time, frames, 0, output.list(), events, nullptr);
    for (std::uint32_t i = 0; i < bufferCount; ++i) {
        const float* samples = output.samples(i);
        audio.channels.emplace_back(samples, samples + (audio.status == noErr ? frames : 0));
    }
    return audio;
}

inline std::vector<std::uint8_t> nrpnEdit(int number, int wireValue) {
    return {0xB0, 99, static_cast<std::uint8_t>(number >> 7),
            0xB0, 98, static_cast<std::uint8_t>(number & 0x7F),
            0xB0, 6,  static_cast<std::uint8_t>(wireValue)};
}

// Every unit test runs on a main queue of its own with a virtual clock; the
// test's thread pumps it.
class UnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        queue_.useVirtualClock();
        previousQueue_ = foundation::MainQueue::setSharedForTesting(&queue_);
    }

    void TearDown() override {
        units_.clear();
        foundation::MainQueue::setSharedForTesting(previousQueue_);
    }

    // A unit with its render resources allocated at 44.1 kHz.
    std::shared_ptr<MatrixAudioUnit> makeUnit(bool allocate = true) {
        auto unit = MatrixAudioUnit::create();
        if (allocate) {
            EXPECT_EQ(unit->allocateRenderResources(), noErr);
        }
        units_.push_back(unit);
        return unit;
    }

    // A render call that only lets the engine take what is queued.
    RenderedAudio settle(MatrixAudioUnit& unit, AUAudioFrameCount frames = 64) {
        RenderedAudio audio = renderUnit(unit, frames, sampleTime_);
        sampleTime_ += frames;
        return audio;
    }

    foundation::MainQueue& queue() { return queue_; }

    foundation::MainQueue queue_;
    foundation::MainQueue* previousQueue_ = nullptr;
    std::vector<std::shared_ptr<MatrixAudioUnit>> units_;
    double sampleTime_ = 0.0;
};
