#pragma once

#include "MatrixEngine.h"
#include "RenderContext.h"
#include "VornAUComponent.h"
#include "VornEngineLink.h"

#include "audiounit/AUAudioUnit.h"
#include "foundation/Timer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The instrument unit: one emulated Matrix-1000 behind the host's parameter
// tree, presets, state and render block, and the editor's engine link.
//
// Threads: construction, destruction, render resources, reset and state run on
// the host's calling thread, which must also be the thread that pumps the main
// queue (the preset watch and the restore callbacks run there). The engine link
// and the presets are for the main thread. Parameters may be set and read on
// any thread but the render thread. The render block runs on the render thread.
//
// The editor holds the unit weakly through VornEngineLink: make it with create().
class MatrixAudioUnit final : public AUAudioUnit, public VornEngineLink {
public:
    // Parameter addresses.
    static constexpr AUParameterAddress kPatchAddress = 0;
    static constexpr AUParameterAddress kVolumeAddress = 1;
    static constexpr AUParameterAddress kPolyphonyAddress = 2;
    static constexpr AUParameterAddress kStereoWidthAddress = 3;
    static constexpr AUParameterAddress kAutoPanAddress = 4;
    static constexpr AUParameterAddress kFirstRowAddress = 1000; // + catalogue number
    static constexpr AUParameterAddress kFirstBusAddress = 2000; // + 3 × bus + field
    static constexpr int kPatchParameterCount = 126;             // 96 rows, 30 bus fields
    static constexpr AUAudioFrameCount kMaximumFrames = 4096;
    static constexpr AUValue kInitialVolume = 0.8f;

    // Full-state keys beside the base class's.
    static constexpr const char* kEngineStateKey = "OstraState";
    static constexpr const char* kEditorStateKey = "editor";
    static constexpr const char* kVolumeKey = "volume";

    static std::shared_ptr<MatrixAudioUnit>
    create(const AudioComponentDescription& description = kVornAUComponent);

    explicit MatrixAudioUnit(const AudioComponentDescription& description = kVornAUComponent);
    ~MatrixAudioUnit() override;

    // ---- AUAudioUnit ----
    // Beside the base's failures: kAudioUnitErr_CannotDoInCurrentContext when
    // allocating again while a render call does not leave the engine within
    // the fence's time-out (the resources stay as they were).
    OSStatus allocateRenderResources() override;
    // Render calls are refused from the start; the engine is reset and let go
    // of the host's MIDI output once a running call has left it. A call that
    // does not leave within the fence's time-out keeps the engine as it is.
    void deallocateRenderResources() override;
    void reset() override;
    AUInternalRenderBlock internalRenderBlock() override;
    AUAudioUnitBusArray& outputBusses() override;
    const std::vector<AUAudioUnitPreset>& factoryPresets() const override;
    std::optional<AUAudioUnitPreset> currentPreset() const override;
    void setCurrentPreset(const std::optional<AUAudioUnitPreset>& preset) override;
    foundation::PropertyList fullState() const override;
    // Refuses (kAudioUnitErr_InvalidPropertyValue, nothing changed) a state
    // whose "OstraState" or "editor" is not data, whose engine state the engine
    // cannot read, or whose "volume" is not a finite number; a volume outside
    // 0..1 is clamped, a missing one gives kInitialVolume. Refuses
    // (kAudioUnitErr_CannotDoInCurrentContext, nothing changed) when a render
    // call does not leave the engine within the fence's time-out.
    AUStateRestoreResult setFullState(const foundation::PropertyList& state) override;
    std::vector<AURenderDropCount> renderDropCounts() const override;
    std::vector<std::string> MIDIOutputNames() const override;
    std::int32_t AudioUnitMIDIProtocol() const override;
    std::vector<int> channelCapabilities() const override;
    static constexpr std::int64_t patchCount() { return matrix::kProgramCount; }

    // ---- VornEngineLink (main thread) ----
    bool sendToEngine(const Bytes& message) override;
    std::optional<Bytes> nextEngineReply() override;
    Bytes editBufferPatch() const override;
    void refreshParameterValues() override;
    void setSharedUserCopies(const std::vector<Bytes>& records) override;
    std::int64_t currentProgram() const override;
    std::uint64_t editGeneration() const override;
    std::int64_t pendingCommandCount() const override;
    std::int64_t polyphony() const override;
    void setPolyphony(std::int64_t count) override;
    std::optional<Bytes> editorState() const override;
    void setEditorState(const Bytes& state) override;
    EditorStateRestored editorStateRestored() const override;
    void setEditorStateRestored(EditorStateRestored callback) override;
    std::string displayName() const override;
    void setDisplayName(std::string name) override;

    // ---- Parameters and presets ----
    // Selects a program as the user asked for it: reloaded even when it is the
    // current one, edits discarded. Thread that sets parameters.
    void selectProgram(std::int64_t program);
    // Main thread. The host sees `patch` (136 bytes) as the engine's patch at
    // edit generation `generation`; only values that changed are set.
    void refreshParameterValuesFromPatch(const matrix::Patch& patch, std::uint32_t generation);
    // Main thread. Tells "currentPreset" observers when the engine's program moved.
    void announcePresetIfChanged();
    // The patch and bus parameters in tree order: 96 rows, then the bus fields.
    const std::vector<AUParameter*>& patchParameters() const noexcept { return patchParameters_; }

    // ---- Programs and dumps (main thread) ----
    std::string nameOfPatch(std::int64_t program) const;
    static std::string labelForProgram(std::int64_t program);
    bool programHasUserCopy(std::int64_t program) const;
    void dropUserCopyOfProgram(std::int64_t program);
    void storeEditBufferToProgram(std::int64_t program);
    // One SysEx message for the engine, handled on the render thread.
    void sendSysex(const Bytes& message);
    // The 275-byte single-patch dump of the edit patch under number & 0x7F.
    Bytes sysexForEditBufferAsPatch(std::int64_t number) const;
    // Bank 0..11: the set-bank message, then the 100 stored patches as
    // single-patch dumps numbered 0..99. Empty for any other bank.
    Bytes sysexForBank(std::int64_t bank) const;

    // Reads only, for hosts and tests; see the engine's thread rules.
    const matrix::MatrixEngine& engine() const noexcept { return *engine_; }

    // What was dropped since the unit was created. Any thread.
    struct RenderDrops {
        std::uint64_t editorRingOverflows = 0;  // engine replies refused by the full ring
        std::uint64_t engineRingOverflows = 0;  // editor messages refused by the full ring
        std::uint64_t sysexCut = 0;             // SysEx cut at the parsers' 8,192 bytes
        std::uint64_t fencedRenderCalls = 0;    // render calls met by a closed fence: silence
        std::uint64_t commandQueueFull = 0;     // engine commands met by a full queue
        std::uint64_t changedRingOverflows = 0; // changed-program notices met by a full ring
    };
    RenderDrops renderDrops() const;

private:
    // Render thread: a host parameter change, applied at once.
    static void applyParameterNow(RenderContext& context, AUParameterAddress address,
                                  AUValue value) noexcept;

    // Parameter tree and its callbacks.
    void buildParameterTree();
    void observeValue(AUParameter& parameter, AUValue value);
    AUValue provideValue(const AUParameter& parameter) const;
    std::string stringFromValue(const AUParameter& parameter, const AUValue* valueOrNull) const;
    // Index into patchParameters_ for an address, -1 for none.
    int patchParameterIndex(AUParameterAddress address) const noexcept;
    // A host value taken to the nearest integer; NaN gives 0.
    static int roundedValue(AUValue value) noexcept;
    // Patch byte of an address, -1 for none.
    static int byteForAddress(AUParameterAddress address) noexcept;
    void setIfDifferent(AUParameter* parameter, AUValue value);

    // The shadow patch: the engine's edit patch as last seen, written ahead by
    // the observer, so that the host is answered without waiting for a render.
    void shadowSetByte(int index, int value);
    void shadowSetExt(int index, int value);
    int shadowByte(int index) const;
    int shadowExt(int index) const;
    void followEngine() const;
    void copyShadowFromEngine(std::uint32_t generation) const;

    void buildFactoryPresets();
    void startPresetWatch();
    // Main thread, after a state was loaded into the engine.
    void scheduleRefreshAfterRestore();

    std::unique_ptr<matrix::MatrixEngine> engine_;
    std::unique_ptr<RenderContext> ctx_;

    std::shared_ptr<AUAudioUnitBus> outputBus_;
    AUAudioUnitBusArray outputBusArray_;

    std::shared_ptr<AUParameterTree> tree_;
    AUParameter* patchParameter_ = nullptr;
    AUParameter* volumeParameter_ = nullptr;
    AUParameter* polyphonyParameter_ = nullptr;
    AUParameter* stereoWidthParameter_ = nullptr;
    AUParameter* autoPanParameter_ = nullptr;
    std::vector<AUParameter*> patchParameters_;
    std::vector<int> patchParameterBytes_; // per entry of patchParameters_
    std::array<int, 100> rowIndex_{};      // catalogue number → patchParameters_ index, -1 none

    mutable std::array<std::atomic<std::uint8_t>, matrix::Patch::kSize + matrix::Patch::kExtSize>
        shadow_{};
    mutable std::atomic<std::uint32_t> shadowGeneration_{0};
    // Per entry of patchParameters_: the value the host was last given; NaN until then.
    std::vector<std::atomic<float>> pushed_;

    std::atomic<int> announcedProgram_{0};
    std::atomic<int> displayProgram_{-1};
    std::vector<AUAudioUnitPreset> factoryPresets_;
    mutable std::mutex namesMutex_; // the display name and the editor state
    std::string displayName_;
    std::optional<Bytes> editorState_;
    EditorStateRestored editorStateRestored_;

    // Held by delayed work on the main queue instead of the unit: it expires
    // when the unit goes.
    std::shared_ptr<MatrixAudioUnit> lifetime_;
    foundation::Timer presetWatch_;
};
