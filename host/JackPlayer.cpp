/*
 * Runs one audio unit as a JACK client. start() builds all that a cycle needs on the main thread,
 * sets ready_ and only then activates the client, after which JACK calls processRt() once per
 * cycle. Each cycle turns incoming MIDI into a time-ordered event list, renders straight into the
 * port buffers and advances sampleTime_. MIDI that the unit emits while rendering comes back
 * through midiOutRt(), which writes to the buffer of the same cycle or queues in midiOutBacklog_.
 * stop() undoes a full or partial start, so the failure paths and the destructor share it.
 */
#include "JackPlayer.h"

#include "audiounit/AUAudioUnit.h"
#include "audiounit/AudioBufferList.h"
#include "audiounit/AudioTimeStamp.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace host {
namespace {

constexpr std::uint32_t kOutputChannels = 2;
constexpr std::uint8_t kCable = 0;
constexpr std::uint8_t kSysExStart = 0xF0;

// JACK prints its own complaints to stderr (several lines when there is no
// server); the player reports failures in its own words instead.
void quietJack(const char*) {}

} // namespace

// Keeps only a reference, so the unit must outlive the player: the destructor still calls into it
// through stop().
JackPlayer::JackPlayer(AUAudioUnit& unit) : unit_(unit) {}

JackPlayer::~JackPlayer() {
    stop();
}

bool JackPlayer::start(const std::string& clientName, std::span<const HostEvent> setup,
                       const Connections& connections, std::string& error) {
    // A second start begins from a stopped state, so no earlier client or render resources are
    // left behind.
    stop();
    // These handlers belong to the whole process, not to one client, and have to be in place
    // before the open call that may print.
    jack_set_error_function(quietJack);
    jack_set_info_function(quietJack);
    jack_status_t status{};
    client_ = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (client_ == nullptr) {
        // The status is a set of bits, so the missing server is tested with a mask; other failures
        // report the raw number.
        error = (status & JackServerFailed) != 0
                    ? kNoJackServerMessage
                    : "cannot join the JACK server as \"" + clientName + "\" (status " +
                          std::to_string(static_cast<int>(status)) + ")";
        return false;
    }
    // The server may alter a name that is already taken, so the actual one is read back.
    clientName_ = jack_get_client_name(client_);
    sampleRate_ = jack_get_sample_rate(client_);
    bufferFrames_ = jack_get_buffer_size(client_);
    // Every step below may fail with part of the set-up done; stop() copes with that because it
    // checks what exists before releasing it.
    const auto fail = [&](std::string why) {
        error = std::move(why);
        stop();
        return false;
    };

    if (unit_.outputBusses().count() == 0) return fail("the unit has no output bus");
    if (unit_.outputBusses()[0].setFormat(AudioFormat::standard(sampleRate_, kOutputChannels)) != 0)
        return fail("the unit does not render stereo at " + std::to_string(sampleRate_) + " Hz");

    outLeft_ =
        jack_port_register(client_, "out_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    outRight_ =
        jack_port_register(client_, "out_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    midiIn_ = jack_port_register(client_, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (outLeft_ == nullptr || outRight_ == nullptr || midiIn_ == nullptr)
        return fail("cannot register the JACK ports");
    // midiOut_ stays null for a unit without MIDI output, and later code tests that pointer rather
    // than asking the unit again.
    if (!unit_.MIDIOutputNames().empty()) {
        midiOut_ =
            jack_port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (midiOut_ == nullptr) return fail("cannot register the JACK port midi_out");
    }

    // A MIDI source that is not there fails the start before the client is
    // active, so that nothing is left half made.
    if (!connections.midiSource.empty() && !findMidiSource(connections.midiSource, error)) {
        stop();
        return false;
    }

    // Everything the process thread touches is made here, before activation.
    events_.assign(kMaxEventsPerCycle, AURenderEvent{});
    setupEvents_.clear();
    for (const HostEvent& event : setup) {
        AURenderEvent built{};
        if (event.kind == HostEvent::Kind::parameter) {
            built.parameter = AUParameterEvent{
                nullptr, 0, AURenderEventType::parameter, {}, 0, event.address, event.value};
        } else if (event.isShortMessage()) {
            // The time is left at 0 here; processRt() stamps the real one when it copies the event
            // into the first cycle.
            AUMIDIEvent midi{nullptr, 0, AURenderEventType::MIDI, 0, kCable, {}, 0, nullptr};
            std::copy(event.bytes.begin(), event.bytes.end(), midi.data);
            midi.length = static_cast<std::uint32_t>(event.bytes.size());
            built.MIDI = midi;
        } else {
            return fail("a set-up message longer than 3 bytes cannot be played live");
        }
        setupEvents_.push_back(built);
    }
    // Anything past the first 1024 set-up events is cut here, which lets processRt() copy them
    // into events_ without a bounds check.
    setupEvents_.resize(std::min(setupEvents_.size(), kMaxEventsPerCycle));
    setupPending_ = !setupEvents_.empty();
    // The list ends in a variable number of buffers, so raw zeroed storage is sized for two and
    // the header is constructed in it. bufferList_ points into that storage and owns nothing.
    bufferListStorage_.reset(new std::byte[AudioBufferList::sizeForBuffers(kOutputChannels)]());
    bufferList_ = new (bufferListStorage_.get()) AudioBufferList{};
    bufferList_->numberBuffers = kOutputChannels;
    sampleTime_ = 0;

    if (midiOut_ != nullptr) {
        // The block captures this, which is why stop() takes it away from the unit again.
        unit_.setMIDIOutputEventBlock(
            [this](AUEventSampleTime time, std::uint8_t, std::int64_t length,
                   const std::uint8_t* bytes) { return midiOutRt(time, length, bytes); });
    }
    if (const OSStatus result = unit_.allocateRenderResources(); result != 0)
        return fail("the unit could not allocate its render resources (error " +
                    std::to_string(result) + ")");
    allocated_ = true;
    renderBlock_ = &unit_.renderBlock();
    maximumFrames_ = unit_.maximumFramesToRender();

    // Set before activation so that even the first cycle renders. The release pairs with the
    // acquire in processRt(), making all fields written above visible there.
    ready_.store(true, std::memory_order_release);
    // JACK accepts callbacks only while the client is inactive.
    jack_set_process_callback(client_, processCallback, this);
    jack_on_shutdown(client_, shutdownCallback, this);
    if (jack_activate(client_) != 0) return fail("cannot activate the JACK client");
    // Ports can be connected only once the client is active, so connections come last and a failed
    // MIDI connection has to undo a running client.
    if (connections.outputsToPlayback) connectToPlayback();
    if (!connections.midiSource.empty() && !connectMidiSource(connections.midiSource, error)) {
        stop();
        return false;
    }
    return true;
}

void JackPlayer::stop() {
    // New cycles turn silent from here, but one already past its check may still be rendering.
    // Closing the client ends that, so the unit's resources and the render block are released only
    // afterwards.
    ready_.store(false, std::memory_order_release);
    if (client_ != nullptr) {
        jack_deactivate(client_);
        jack_client_close(client_);
        client_ = nullptr;
    }
    // The port handles died with the client. Clearing midiOut_ also matters for the next start,
    // which may not register that port.
    outLeft_ = outRight_ = midiIn_ = midiOut_ = nullptr;
    if (allocated_) {
        unit_.deallocateRenderResources();
        allocated_ = false;
    }
    unit_.setMIDIOutputEventBlock({});
    renderBlock_ = nullptr;
}

void JackPlayer::connectToPlayback() {
    // A physical port that takes input is a playback port. The array ends with a null entry: with
    // a single playback port, only out_left is connected.
    const char** playback = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                           JackPortIsPhysical | JackPortIsInput);
    if (playback == nullptr) return;
    _jack_port* outputs[] = {outLeft_, outRight_};
    for (std::size_t i = 0; i < 2 && playback[i] != nullptr; ++i)
        jack_connect(client_, jack_port_name(outputs[i]), playback[i]);
    jack_free(static_cast<void*>(playback));
}

// A matching name is not enough: the port must also be an output and carry MIDI. Otherwise the
// error lists the choices, as in "are: a:out, b:out", or ends in "none".
bool JackPlayer::findMidiSource(const std::string& source, std::string& error) {
    jack_port_t* port = jack_port_by_name(client_, source.c_str());
    if (port != nullptr && (jack_port_flags(port) & JackPortIsOutput) != 0 &&
        std::strcmp(jack_port_type(port), JACK_DEFAULT_MIDI_TYPE) == 0)
        return true;
    error = "--midi-in: \"" + source + "\" is not a JACK MIDI output port; the MIDI outputs are:";
    const char** sources =
        jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
    bool any = false;
    for (std::size_t i = 0; sources != nullptr && sources[i] != nullptr; ++i) {
        if (midiOut_ != nullptr && std::strcmp(sources[i], jack_port_name(midiOut_)) == 0)
            continue; // our own
        error += std::string(any ? ", " : " ") + sources[i];
        any = true;
    }
    if (!any) error += " none";
    if (sources != nullptr) jack_free(static_cast<void*>(sources));
    return false;
}

bool JackPlayer::connectMidiSource(const std::string& source, std::string& error) {
    const int result = jack_connect(client_, source.c_str(), jack_port_name(midiIn_));
    // EEXIST means the two ports are already connected, which is the wanted result.
    if (result == 0 || result == EEXIST) return true;
    error = "cannot connect the JACK port \"" + source + "\" to midi_in";
    return false;
}

JackPlayer::Counters JackPlayer::counters() const noexcept {
    // Each count is read on its own, so the four may stem from slightly different moments of a
    // running cycle.
    return {cycles_.load(std::memory_order_relaxed), renderErrors_.load(std::memory_order_relaxed),
            droppedMidiIn_.load(std::memory_order_relaxed),
            droppedMidiOut_.load(std::memory_order_relaxed)};
}

int JackPlayer::processCallback(std::uint32_t frames, void* player) {
    return static_cast<JackPlayer*>(player)->processRt(frames);
}

void JackPlayer::shutdownCallback(void* player) {
    // Only raises a flag, since this runs on a JACK thread while stop() belongs to the main
    // thread.
    static_cast<JackPlayer*>(player)->serverGone_.store(true, std::memory_order_release);
}

int JackPlayer::processRt(std::uint32_t frames) noexcept {
    auto* left = static_cast<float*>(jack_port_get_buffer(outLeft_, frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(outRight_, frames));
    void* midiOut = midiOut_ != nullptr ? jack_port_get_buffer(midiOut_, frames) : nullptr;
    // JACK requires this in every cycle before any write. Done ahead of the ready_ test, it also
    // keeps silent cycles from sending old messages.
    if (midiOut != nullptr) jack_midi_clear_buffer(midiOut);
    if (!ready_.load(std::memory_order_acquire)) { // stopping
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        return 0;
    }
    void* midiIn = jack_port_get_buffer(midiIn_, frames);
    // Non-null only while this cycle runs; midiOutRt() drops whatever the unit sends outside it.
    midiOutBuffer_ = midiOut;
    cycleFrames_ = frames;
    lastMidiOutFrame_ = 0;
    // What an empty buffer takes; nothing longer can ever go out.
    largestMidiOut_ = midiOut != nullptr ? jack_midi_max_event_size(midiOut) : 0;
    if (midiOut != nullptr) {
        // Older messages go out first, at frame 0, so they precede anything the unit emits in this
        // cycle and the port stays in time order.
        const std::size_t dropped = midiOutBacklog_.drain(
            largestMidiOut_, [midiOut](const std::uint8_t* bytes, std::size_t length) {
                return jack_midi_event_write(midiOut, 0, bytes, length) == 0;
            });
        if (dropped != 0) droppedMidiOut_.fetch_add(dropped, std::memory_order_relaxed);
    }

    // This cycle's events, in time order: the set-up first, then the MIDI in
    // port's (JACK keeps them sorted). SysEx bytes stay in JACK's buffer,
    // which lives until the cycle ends.
    std::size_t count = 0;
    if (setupPending_) {
        for (const AURenderEvent& event : setupEvents_) {
            events_[count] = event;
            setRenderEventSampleTime(events_[count++], sampleTime_);
        }
        setupPending_ = false;
    }
    const std::uint32_t incoming = jack_midi_get_event_count(midiIn);
    for (std::uint32_t i = 0; i < incoming; ++i) {
        jack_midi_event_t in;
        if (jack_midi_event_get(&in, midiIn, i) != 0 || in.size == 0) continue;
        // Set-up events share the capacity: after 24 of them, the first cycle has room for 1000
        // incoming ones. The size test protects the 32-bit length field.
        if (count == events_.size() || in.size > UINT32_MAX) {
            droppedMidiIn_.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        const AUEventSampleTime time = sampleTime_ + in.time;
        AURenderEvent& event = events_[count++];
        // Short events need a status byte and at most 3 bytes, such as 90 3C 64. F0 7E F7 also has
        // 3 bytes but takes the SysEx path, as does data that begins below 0x80.
        if (in.size <= 3 && in.buffer[0] >= 0x80 && in.buffer[0] != kSysExStart) {
            AUMIDIEvent midi{nullptr, time, AURenderEventType::MIDI, 0, kCable, {}, 0, nullptr};
            std::memcpy(midi.data, in.buffer, in.size);
            midi.length = static_cast<std::uint32_t>(in.size);
            event.MIDI = midi;
        } else {
            event.MIDI = AUMIDIEvent{nullptr, time, AURenderEventType::MIDISysEx,        0,
                                     kCable,  {},   static_cast<std::uint32_t>(in.size), in.buffer};
        }
    }

    // Render in pieces of at most the unit's maximum, each with its own events.
    std::size_t nextEvent = 0;
    // With 1024 frames and a maximum of 400, the pieces are 400, 400 and 224. An event at frame
    // 400 falls in the second piece, and the last piece takes all that remain.
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t piece = std::min<std::uint32_t>(frames - done, maximumFrames_);
        const bool last = done + piece == frames;
        const std::size_t first = nextEvent;
        while (nextEvent < count &&
               (last || renderEventSampleTime(events_[nextEvent]) < sampleTime_ + done + piece))
            ++nextEvent;
        // The list is linked per piece and ends in null, so a render call never sees events of the
        // next piece.
        for (std::size_t i = first; i < nextEvent; ++i)
            setRenderEventNext(events_[i], i + 1 < nextEvent ? &events_[i + 1] : nullptr);

        // The pointers are set again for each piece because the unit may have replaced them with
        // its own during the previous call.
        float* outputs[kOutputChannels] = {left + done, right + done};
        for (std::uint32_t c = 0; c < kOutputChannels; ++c) {
            AudioBuffer& buffer = bufferList_->buffer(c);
            buffer.numberChannels = 1;
            buffer.dataByteSize = piece * static_cast<std::uint32_t>(sizeof(float));
            buffer.data = outputs[c];
        }
        AudioTimeStamp timeStamp;
        timeStamp.sampleTime = static_cast<double>(sampleTime_ + done);
        AudioUnitRenderActionFlags flags = 0;
        const AURenderEvent* head = first < nextEvent ? &events_[first] : nullptr;
        const AUAudioUnitStatus status =
            (*renderBlock_)(&flags, &timeStamp, piece, 0, bufferList_, head, nullptr);
        for (std::uint32_t c = 0; c < kOutputChannels; ++c) {
            const void* rendered = bufferList_->buffer(c).data;
            if (status != 0 || rendered == nullptr) {
                std::fill(outputs[c], outputs[c] + piece, 0.0f);
            } else if (rendered != outputs[c]) {
                std::memcpy(outputs[c], rendered, piece * sizeof(float)); // the unit's own buffer
            }
        }
        // Counts render calls, not cycles: a cycle of three pieces can add three.
        if (status != 0) renderErrors_.fetch_add(1, std::memory_order_relaxed);
        done += piece;
    }

    // Advances after failed renders too, so event times and time stamps stay continuous.
    sampleTime_ += frames;
    midiOutBuffer_ = nullptr;
    cycles_.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// Reached from inside the render call through the block set in start(). It returns 0 even for a
// dropped message; the loss shows only in the counter.
AUAudioUnitStatus JackPlayer::midiOutRt(AUEventSampleTime time, std::int64_t length,
                                        const std::uint8_t* bytes) noexcept {
    // One longer than an empty buffer takes could never leave: counted, not kept.
    if (midiOutBuffer_ == nullptr || bytes == nullptr || length <= 0 || cycleFrames_ == 0 ||
        static_cast<std::uint64_t>(length) > largestMidiOut_) {
        droppedMidiOut_.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    // Turns absolute time into a frame of this cycle, never before the previous message. With
    // sampleTime_ 768, 256 frames and the last message at 10, time 773 gives 5 and is raised to
    // 10, while 1100 gives 332 and is lowered to 255.
    const AUEventSampleTime offset =
        std::clamp<AUEventSampleTime>(time - sampleTime_, lastMidiOutFrame_, cycleFrames_ - 1);
    lastMidiOutFrame_ = static_cast<std::uint32_t>(offset);
    const auto size = static_cast<std::size_t>(length);
    // Behind a backlog a message waits its turn; one the buffer refuses waits
    // for the next cycle.
    const bool written = midiOutBacklog_.empty() &&
                         jack_midi_event_write(midiOutBuffer_, static_cast<jack_nframes_t>(offset),
                                               bytes, size) == 0;
    // The backlog stores bytes without their frame, so a delayed message loses its offset and
    // leaves at frame 0 of a later cycle.
    if (!written && !midiOutBacklog_.push(bytes, size))
        droppedMidiOut_.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

} // namespace host
