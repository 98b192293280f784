#pragma once

#include "HostContext.h"
#include "HostRunLoop.h"
#include "PluginFactory.h"
#include "ProcessBlock.h"
#include "Processor.h"
#include "Vst3Instance.h"

#include "foundation/MainQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vsttest {

using host::vst3::ComponentHandlerLog;
using host::vst3::EventList;
using host::vst3::ParameterChanges;
using Call = ComponentHandlerLog::Call;

// One instance of the instrument, made in this process through the factory and
// driven through the harness. The plug-in's main queue is a queue of the test's
// own on a virtual clock, pumped by `pump` / `advance`.
class InProcess {
public:
    // `withRunLoop`: the host context offers a run loop (served by `loop()`);
    // `virtualClock`: the main queue's clock moves only through `advance`.
    explicit InProcess(bool withRunLoop = false, bool virtualClock = true) {
        if (virtualClock) queue_.useVirtualClock(1'000'000'000);
        previous_ = foundation::MainQueue::setSharedForTesting(&queue_);
        context_ = std::make_unique<host::vst3::HostContext>(withRunLoop ? &loop_ : nullptr);
        factory_ = vorn::PluginFactory::shared();
        std::string error;
        instance_ = host::vst3::Vst3Instance::create(*factory_, context_.get(), error);
        EXPECT_TRUE(instance_) << error;
    }
    ~InProcess() {
        terminate();
        factory_->release();
        queue_.runUntilIdle();
        foundation::MainQueue::setSharedForTesting(previous_);
    }
    InProcess(const InProcess&) = delete;
    InProcess& operator=(const InProcess&) = delete;

    host::vst3::Vst3Instance& instance() { return *instance_; }
    // Terminates and releases the instance now.
    void terminate() { instance_.reset(); }
    vorn::Processor& processor() {
        return *dynamic_cast<vorn::Processor*>(&instance_->component());
    }
    matrix::MatrixEngine& engine() { return processor().engine(); }
    ComponentHandlerLog& handler() { return instance_->handler(); }
    foundation::MainQueue& queue() { return queue_; }
    host::vst3::HostRunLoop& loop() { return loop_; }

    // Runs what the main queue has due now.
    void pump() { queue_.runUntilIdle(); }
    // Moves the virtual clock on, running the timers on the way.
    void advance(double seconds) {
        queue_.advanceBy(foundation::secondsToNanoseconds(seconds));
        queue_.runUntilIdle();
    }

    void start(double rate = 48000.0, int maxBlock = 1024) {
        ASSERT_TRUE(instance_->start(rate, maxBlock));
    }

    // One stereo block; `left`/`right` are sized to `frames`.
    Steinberg::tresult block(int frames, ParameterChanges* changes = nullptr,
                             EventList* events = nullptr) {
        left.assign(static_cast<std::size_t>(std::max(frames, 0)), 1.0f);
        right.assign(left.size(), 1.0f);
        float* outputs[2] = {left.data(), right.data()};
        return instance_->process(frames, changes, events, outputs, 2);
    }

    std::vector<float> left;
    std::vector<float> right;

private:
    foundation::MainQueue queue_;
    foundation::MainQueue* previous_ = nullptr;
    host::vst3::HostRunLoop loop_;
    std::unique_ptr<host::vst3::HostContext> context_; // the host owns it: not counted
    Steinberg::IPluginFactory* factory_ = nullptr;
    std::unique_ptr<host::vst3::Vst3Instance> instance_;
};

inline double peak(const std::vector<float>& samples, std::size_t from = 0,
                   std::size_t to = SIZE_MAX) {
    double level = 0.0;
    for (std::size_t i = from; i < std::min(to, samples.size()); ++i)
        level = std::max(level, static_cast<double>(std::abs(samples[i])));
    return level;
}

} // namespace vsttest
