#pragma once

#include "ParameterIds.h"
#include "ProcessRecord.h"
#include "SingleComponentEffect.h"
#include "Timer.h"

#include "MatrixEngine.h"
#include "RenderContext.h"

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vorn {

class VornVSTLink;

// The Vorn instrument as one VST 3 object: component, audio processor and edit
// controller. It owns the engine, feeds it the host's notes, parameter changes
// and SysEx in sample order, renders stereo audio, and carries the editor's
// messages into the engine and the engine's replies back (VornVSTLink).
//
// Threads: `process` and the parameter change handler on the render thread
// (no lock, no allocation); set-up, activation and state on the host's thread;
// the timer, the link and the parameter refresh on the host's UI thread, which
// pumps the plug-in's main queue (RunLoopPump).
class Processor final : public SingleComponentEffect,
                        public Steinberg::Vst::IMidiMapping,
                        public ITimerCallback {
public:
    using ParamID = Steinberg::Vst::ParamID;
    using ParamValue = Steinberg::Vst::ParamValue;

    static constexpr std::size_t kRecordCapacity = 4096;
    static constexpr std::uint32_t kTimerMilliseconds = 100;
    static constexpr double kInitialSampleRate = 44100.0;

    // The factory's create function: a new processor as its IAudioProcessor.
    static Steinberg::FUnknown* createInstance(void* context);

    Processor();
    ~Processor() override;

    // ---- FUnknown, type checks ----
    tresult PLUGIN_API queryInterface(const Steinberg::TUID interfaceId, void** object) override;
    OBJ_METHODS(Processor, SingleComponentEffect)
    REFCOUNT_METHODS(SingleComponentEffect)

    // ---- IPluginBase ----
    tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    tresult PLUGIN_API terminate() override;

    // ---- IEditController (host's UI thread) ----
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;
    ParamValue PLUGIN_API getParamNormalized(ParamID id) override;
    tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;

    // ---- IComponent / IAudioProcessor ----
    tresult PLUGIN_API setActive(Steinberg::TBool state) override;
    tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    tresult PLUGIN_API getState(Steinberg::IBStream* state) override;
    tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                          int32 inputCount,
                                          Steinberg::Vst::SpeakerArrangement* outputs,
                                          int32 outputCount) override;
    tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) override;
    tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;

    // ---- IMidiMapping (any thread, the render thread included) ----
    tresult PLUGIN_API getMidiControllerAssignment(int32 busIndex, Steinberg::int16 channel,
                                                   Steinberg::Vst::CtrlNumber controller,
                                                   ParamID& id) override;

    // ---- ITimerCallback: every 100 ms on the UI thread ----
    void onTimer(Timer* timer) override;

    // ---- Parameters (UI thread, or the host's thread after setState) ----
    // Every refreshed parameter takes the engine's value; the host is told
    // on the next turn of the main queue. True when a value changed.
    bool refreshParameters();
    // The engine's value of a parameter, normalised.
    ParamValue engineValue(ParamID id) const;
    // The editor's voice count: queued for the engine and performed as a host
    // edit of "Voices".
    void setVoiceCountFromEditor(std::int64_t voices);
    // Marks the host's project as changed.
    void markProjectDirty();

    // ---- The link's way in (UI thread) ----
    std::shared_ptr<VornVSTLink> link() const { return link_; }
    // One editor message into the engine: queued for `process`, or, while the
    // processor is inactive, drained into the engine at once. False when the
    // ring refused it.
    bool sendEditorMessage(const std::uint8_t* bytes, std::size_t length);
    // The oldest engine reply for the editor; 0 when none.
    std::size_t nextReply(std::uint8_t* buffer, std::size_t capacity);
    // While inactive: the editor's messages, the handed-over saved edits and
    // the engine's queued commands are applied on this thread. Nothing while
    // active or while `process` holds the drain.
    void serviceWhileInactiveMain();
    bool isActive() const noexcept { return active_.load(std::memory_order_seq_cst); }

    // Reads for the link and tests; see the engine's thread rules.
    matrix::MatrixEngine& engine() noexcept { return *engine_; }
    const matrix::MatrixEngine& engine() const noexcept { return *engine_; }
    // The state stream of the current engine and editor state.
    std::vector<std::uint8_t> stateBytes() const;

    // Parameter points and events the render thread dropped past
    // kRecordCapacity in one block, since the processor was created. Any thread.
    std::uint64_t droppedRecordCount() const noexcept {
        return droppedRecords_.load(std::memory_order_relaxed);
    }

    // Render thread: one host parameter change, applied at once.
    void applyParameterRt(ParamID id, ParamValue value) noexcept;

private:
    // Who runs the editor drain: nobody, `process`, or the UI thread while
    // the processor is inactive.
    enum Drainer : int { kNoDrainer = 0, kRenderDrainer = 1, kMainDrainer = 2 };

    struct ByteRange {
        int byte = -1; // none
        int minimum = 0;
        int maximum = 0;
        int steps() const noexcept { return maximum - minimum; }
    };

    // Main thread: stops the timer, cuts the editor's link off, leaves the
    // run-loop pump and disconnects the engine's SysEx output.
    void tearDownMain();
    void buildParameters();
    void buildByteRanges();
    const ByteRange* byteRange(ParamID id) const noexcept;
    void postRestart();
    void dispatchRt(const ProcessRecord& record) noexcept;
    void sendMappedRt(ParamID id, ParamValue value) noexcept;
    void collectRecordsRt(Steinberg::Vst::ProcessData& data) noexcept;
    void renderBlockRt(int frames) noexcept;
    static void writeOutputRt(Steinberg::Vst::ProcessData& data, float* left, float* right,
                              int frames) noexcept;
    void pumpFromHostCall();

    std::unique_ptr<matrix::MatrixEngine> engine_;
    // Parser, editor parser, rings, drain flag, scratch, render buffers, fence.
    std::unique_ptr<RenderContext> ctx_;
    std::atomic<int> drainOwner_{kNoDrainer};
    std::atomic<bool> active_{false};
    std::vector<ProcessRecord> records_;
    std::atomic<std::uint64_t> droppedRecords_{0}; // past kRecordCapacity
    std::unique_ptr<Timer> timer_;
    std::uint32_t lastEditGeneration_ = 0;
    int lastProgram_ = -1;
    std::shared_ptr<VornVSTLink> link_;

    std::array<ByteRange, parameter::kRowIds> rowRanges_{};
    std::array<ByteRange, parameter::kBusIds> busRanges_{};
    // Render thread: the step each MIDI-mapping parameter last sent.
    std::array<int, parameter::kMidiIds> lastMapped_{};
    std::vector<ParamID> refreshed_; // ids of 9,999 and below, in creation order

    // Held by posted work instead of the processor: it expires with it.
    std::shared_ptr<Processor*> lifetime_;
    std::atomic<bool> restartPosted_{false};
};

} // namespace vorn
