#pragma once

#include "GlobalControls.h"
#include "Lfo.h"
#include "MidiSink.h"
#include "Multi.h"
#include "ParameterByte.h"
#include "Patch.h"
#include "PatchBytes.h"
#include "Voice.h"
#include "VoiceBank.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace matrix {

// The emulated Matrix-1000: program store with user copies over the ROM, edit
// buffer, four parts, master settings, twelve voices, and the queue through
// which other threads change it.
//
// The render thread owns the engine: it drains the command queue at the start of
// every render and runs MIDI, SysEx and rendering. Other threads enqueue
// commands, hand over saved edits by atomic exchange and read the atomics.
class MatrixEngine final : public MidiSink {
public:
    static constexpr int kVoiceCount = 12;
    static constexpr int kPartCount = 4;
    static constexpr int kCommandSlots = 2048;
    static constexpr int kChangedSlots = 64;
    static constexpr int kBusFrames = 64;
    static constexpr int kScratchSize = 512;

    // One change queued for the render thread.
    struct Command {
        std::uint16_t kind = 0;
        std::uint16_t target = 0;
        std::int16_t value = 0;
    };

    enum CommandKind : std::uint16_t {
        kSelectProgram = 0,
        kSetPatchByte = 1,
        kStoreEditBuffer = 2,
        kSetMidiChannel = 3,
        kDropUserCopy = 4,
        kSetBankLock = 5,
        kSetPolyphony = 6,
        kSetUserCopyActive = 7,
        kSetPatchExt = 8,
        kSetPatchMode = 9,
        kSetPartProgram = 10,
        kSetPartChannel = 11,
        kSetPartVolume = 12,
        kSetPartPan = 13,
        kSetPartSend = 14,
        kSetPartUnison = 15,
    };

    // One saved edit as the engine takes it over.
    struct SharedCopy {
        std::int32_t program = 0;
        bool active = false;
        Patch patch;
    };

    // A part: part 0 is the only one outside multi mode; its live patch is the
    // edit buffer.
    struct Part {
        Patch live;
        MultiPart record;
        int program = 0;
        float gain = 1.0f; // multi-mode mix
        float pan = 0.0f;  // -1..1
        int panController = 64;
        float mixLeft = -1.0f; // gains the render loop last used; negative: not used yet
        float mixRight = -1.0f;
        int sendController = 0;
        int volumeController = 127;
        int bend = 8192; // 14-bit
        int lever2 = 0;
        int lever3 = 0;
        int pedal1 = 0; // 0 or 255
        int pedal2 = 0;
        int pressure = 0;
        bool sustain = false;
        int heldCount = 0;
        // Per note: 0 up, 1 held, 2 released while sustain is on.
        std::array<std::uint8_t, 128> held{};
        int bankSelect = -1; // last CC 0 (0..11 or 99), -1 none
        bool bankByProgramChange = false;
        int detuneDepth = 0;
        bool autoPanRight = false; // side of the next auto-panned note; left first
        int nrpn = -1;
        int rpn = -1;
        bool rpnSelected = false;
        GlobalControls controls;
    };

    // The hardware's global parameters, in master-dump order.
    struct MasterSettings {
        int vibratoSpeed = 40;
        int vibratoSpeedModSource = 0; // 1 lever 2, 2 pedal 1, others none
        int vibratoSpeedModAmount = 0;
        int vibratoWaveform = 0;
        int vibratoAmplitude = 0;
        int vibratoAmplitudeModSource = 1;
        int vibratoAmplitudeModAmount = 63;
        int masterTune = 0;
        int midiChannel = 0;
        bool omni = true;
        bool controllersEnabled = true;
        bool patchChangesEnabled = true;
        int pedal1Controller = 4;
        int pedal2Controller = 64;
        int lever2Controller = 1;
        int lever3Controller = 2;
        int coarseTune = 0;
        int bendRange = 2;
        bool unison = false;
        bool volumeInvert = false;
    };

    // Where SysEx replies go. Called on the render thread with a reused buffer:
    // the receiver copies the bytes before returning.
    using SysexOutput = void (*)(void* context, const std::uint8_t* bytes, int length);

    MatrixEngine();
    ~MatrixEngine();
    MatrixEngine(const MatrixEngine&) = delete;
    MatrixEngine& operator=(const MatrixEngine&) = delete;

    // Host thread, while no render runs.
    void setSysexOutput(SysexOutput output, void* context);

    // ---- Any thread: commands (dropped, and counted, when 2,048 are pending) ----
    void enqueue(Command command);
    void selectProgram(int program, bool discardEdits);
    void setPatchByte(int index, int value);
    void setPatchExt(int index, int value);
    void setMidiChannel(int channel);
    void setBankLock(int bank);
    void setPolyphony(int voices);
    void storeEditBuffer(int program);
    void dropUserCopy(int program);
    void setUserCopyActive(int program, bool active);
    void setPatchMode();
    void setPartProgram(int part, int program);
    void setPartChannel(int part, int channel);
    void setPartVolume(int part, int decibels);
    void setPartPan(int part, int pan);
    void setPartSend(int part, int send);
    void setPartUnison(int part, int voices);
    void setEditPart(int part);

    // Main thread: the saved edits become the user copies.
    void setSharedUserCopies(std::vector<SharedCopy> list);

    // Any thread but the render thread: waits (up to about 100 ms) while a previous
    // multi is pending, then hands this one to the next render. False when the
    // render thread did not take the previous one in time: nothing was loaded.
    bool loadMulti(const Multi& multi, int number);
    // Any thread: a consistent snapshot of the four part records.
    Multi multi() const;

    // ---- Any thread: atomics ----
    int reportedProgram() const { return reportedProgram_.load(std::memory_order_acquire); }
    int currentProgram() const { return currentProgram_.load(std::memory_order_acquire); }
    std::uint32_t editGeneration() const { return editGeneration_.load(std::memory_order_acquire); }
    std::uint32_t multiGeneration() const {
        return multiGeneration_.load(std::memory_order_acquire);
    }
    int polyphony() const { return polyphony_.load(std::memory_order_acquire); }
    float masterVolume() const { return masterVolume_.load(std::memory_order_relaxed); }
    void setMasterVolume(float volume) { masterVolume_.store(volume, std::memory_order_relaxed); }
    int editPart() const { return editPart_.load(std::memory_order_acquire); }
    bool multiMode() const { return multiMode_.load(std::memory_order_acquire); }
    int pendingCommandCount() const;
    // What was dropped since creation: commands met by a full queue, and
    // changed-program notices met by a full changed ring.
    std::uint64_t droppedCommandCount() const {
        return droppedCommands_.load(std::memory_order_relaxed);
    }
    std::uint64_t droppedChangeCount() const {
        return droppedChanges_.load(std::memory_order_relaxed);
    }

    // ---- Host or main thread, reads only (bytes read as relaxed atomics) ----
    static Patch romPatch(int program);
    std::string programName(int program) const;
    bool hasUserCopy(int program) const;
    // What a program holds (its active user copy, else its ROM patch).
    Patch storedPatch(int program) const;
    // The edit buffer: part 0's live patch, or the edit part's in multi mode.
    Patch editPatch() const;

    // ---- Host thread: state blob ----
    std::vector<std::uint8_t> saveState() const;
    // False, with nothing changed, for bytes that stateIsReadable refuses.
    bool loadState(const std::uint8_t* bytes, std::size_t length);
    // Any thread: whether loadState would take these bytes (magic, length).
    static bool stateIsReadable(const std::uint8_t* bytes, std::size_t length);

    // The sample rates the engine renders at, in Hz.
    static constexpr double kMinimumSampleRate = 8000.0;
    static constexpr double kMaximumSampleRate = 768000.0;

    // ---- Render thread (or host thread while no render runs) ----
    // Sets the sample rate; refuses (false, nothing changed) a rate outside
    // kMinimumSampleRate..kMaximumSampleRate.
    bool prepare(double sampleRate);
    void reset() noexcept;
    void drainCommands() noexcept;
    void applySharedCopies() noexcept;
    void applyMulti() noexcept;
    void loadProgramIntoEdit(int program) noexcept;
    void selectProgramNow(int program, bool discardEdits) noexcept;
    void setPatchByteNow(unsigned index, int value) noexcept;
    void setPolyphonyNow(int voices) noexcept;
    void setPatchExtNow(int index, int value) noexcept;
    Patch patchAt(int program) const noexcept;
    int userCopyNow(int program, bool create) noexcept;
    void removeUserCopyNow(int program) noexcept;
    bool setUserCopy(int program, const Patch& patch, bool active) noexcept;
    void notifyChanged(int program) noexcept;
    // Consumer side of the changed-program ring; may run on another thread.
    bool popChangedSlot(int& program) noexcept;

    // MIDI (render thread).
    void handleMidi(const std::uint8_t* bytes, int length) noexcept override;
    void channelMessage(int part, int status, int data1, int data2) noexcept;
    void noteOn(int part, int note, int velocity) noexcept;
    void noteOff(int part, int note, int velocity) noexcept;
    void controlChange(int part, int controller, int value) noexcept;
    void programChange(int part, int program) noexcept;
    void handleDataEntry(int part, int value) noexcept;
    int allocateVoice(int part, int note, bool& legato) noexcept;
    void allNotesOff() noexcept;
    void allSoundOff() noexcept;
    void partSoundOff(int part) noexcept;
    void editedByMidi(int part) noexcept;

    // SysEx (render thread).
    void handleSysex(const std::uint8_t* bytes, int length) noexcept override;
    void handlePrivateSysex(const std::uint8_t* bytes, int length) noexcept;
    void requestDump(int type, int number) noexcept;
    void sendPatchDump(const Patch& patch, int number, int opcode) noexcept;
    void sendPatchExt() noexcept;
    void sendMasterDump() noexcept;

    // Multi mode (render thread).
    int partsOnChannel(int channel) const noexcept;
    void loadPartProgram(int part, int program) noexcept;
    void updatePartMix(int part) noexcept;

    // Rendering (render thread). Output buffers are added into; callers clear them.
    void renderStereo(float* left, float* right, int frames) noexcept;
    void render(float* out, int frames) noexcept;
    void renderWithSend(float* left, float* right, float* sendLeft, float* sendRight,
                        int frames) noexcept;
    void renderVoices(float* left, float* right, int frames, float* sendLeft,
                      float* sendRight) noexcept;
    void tick() noexcept;
    void updateGlobals(Part& part) noexcept;

    // Read access for the render loop's owners and for tests.
    const Part& part(int index) const { return parts_[static_cast<std::size_t>(index)]; }
    const MasterSettings& master() const { return master_; }
    const Voice& voice(int index) const { return voices_[static_cast<std::size_t>(index)]; }
    int voiceCount() const { return voiceCount_; }
    int bank() const { return bank_; }
    bool bankLocked() const { return bankLocked_; }
    int fineTune() const { return fineTune_; }
    double sampleRate() const { return sampleRate_; }
    double tickPosition() const { return tickPosition_; }
    int slotCount() const { return slotCount_; }

private:
    using SharedList = std::vector<SharedCopy>;

    void applyCommand(const Command& command) noexcept;
    void applyPartCommand(const Command& command) noexcept;
    void leaveMultiMode() noexcept;
    void mixParts(float* left, float* right, float* sendLeft, float* sendRight,
                  int frames) noexcept;
    Patch& editPatchRt() noexcept { return *editPatch_; }
    void clearOverlay() noexcept;
    void bumpEditGeneration() noexcept;
    void bumpMultiGeneration() noexcept;
    void sendSysex(const std::uint8_t* bytes, int length) noexcept;
    // Part whose patch SysEx and NRPN edits address: the edit part in multi mode,
    // else part 0; -1 when multi mode has no edit part.
    int sysexEditPart() const noexcept;
    void publishEdit(int part) noexcept;
    void copyLivePatchToRecord(int part) noexcept;
    // The only way the render thread changes a part record: the multi generation
    // is odd while the fields are stored, even again after, so that multi() on
    // another thread never returns a half-written record.
    void writeRecordRt(int part, const MultiPart& record) noexcept;
    void startNoteOnVoice(int part, int voiceIndex, int note, int velocity, bool legato,
                          int unisonIndex, float detune, float pan) noexcept;
    float autoPanSide(Part& part) noexcept;
    void releaseSustained(int part) noexcept;

    // ---- Output ----
    SysexOutput sysexOutput_ = nullptr;
    void* sysexContext_ = nullptr;

    // ---- Saved edits hand-off ----
    std::atomic<SharedList*> pendingShared_{nullptr};
    std::atomic<SharedList*> appliedShared_{nullptr};
    std::vector<std::unique_ptr<SharedList>> retainedShared_; // main thread only
    std::atomic<bool> sharedCopiesSet_{false};

    // ---- Program store ----
    std::vector<Patch> pool_; // kProgramCount slots, allocated at construction
    std::array<std::int16_t, kProgramCount> slotProgram_{};
    std::array<std::uint8_t, kProgramCount> slotActive_{};
    std::array<std::int16_t, kProgramCount> programSlot_{};
    int slotCount_ = 0;
    std::array<std::int16_t, kChangedSlots> changed_{};
    std::atomic<std::uint32_t> changedRead_{0};
    std::atomic<std::uint32_t> changedWrite_{0};

    // ---- Parts and multi mode ----
    std::array<Part, kPartCount> parts_{};
    Patch* editPatch_ = nullptr;
    std::array<std::uint8_t, kVoiceCount> voicePart_{};
    std::atomic<bool> multiMode_{false};
    int multiNumber_ = 0;
    std::atomic<int> editPart_{-1};
    std::atomic<std::uint32_t> multiGeneration_{0};
    Multi pendingMulti_;
    std::atomic<bool> multiPending_{false};
    int pendingMultiNumber_ = 0;
    float partBus_[kPartCount][2][kBusFrames] = {};

    MasterSettings master_;

    // ---- Atomics read by other threads ----
    std::atomic<int> reportedProgram_{0};
    std::atomic<int> currentProgram_{0};
    std::atomic<std::uint32_t> editGeneration_{0};
    std::atomic<float> masterVolume_{0.8f};
    std::atomic<std::uint64_t> droppedCommands_{0};
    std::atomic<std::uint64_t> droppedChanges_{0};

    // ---- Command queue ----
    std::vector<Command> commands_; // kCommandSlots, allocated at construction
    std::atomic<std::uint32_t> commandRead_{0};
    std::atomic<std::uint32_t> commandWrite_{0};
    std::mutex producerMutex_;

    // ---- Edit overlay: bytes the host changed since the last discard ----
    std::array<std::uint8_t, Patch::kSize> editedMask_{};
    std::array<std::uint8_t, Patch::kSize> editedValues_{};
    bool edited_ = false;

    int bank_ = 0;
    bool bankLocked_ = false;
    int fineTune_ = 0; // RPN 1, -63..63

    // ---- Voices ----
    std::array<Voice, kVoiceCount> voices_{};
    VoiceBank voiceBank_; // renders the voices, in SIMD lanes where the processor allows
    int voiceCount_ = 6;
    std::atomic<int> polyphony_{6};

    // ---- Timing ----
    double sampleRate_ = 44100.0;
    double samplesPerTick_ = 44100.0 / 70.5;
    double tickPosition_ = 0.0;
    int rotateCursor_ = 0;

    // ---- Global vibrato ----
    Lfo vibratoLfo_{};
    float vibratoSteps_ = 0.0f;
    int vibratoLfoValue_ = 0;
    int vibratoValue_ = 0;
    std::uint32_t vibratoSeed_ = 0xC0FFEE;

    std::array<std::uint8_t, kScratchSize> scratch_{};
};

} // namespace matrix
