// Device detection: the debounced device inquiry, its time-out and retry, and
// what the identity reply tells of the synthesizer.
#include "model/RemoteModel.h"

#include "foundation/MainQueue.h"
#include "model/RemoteModelSupport.h"

#include <cctype>

namespace {

constexpr double kDetectDebounce = 0.3; // seconds
constexpr double kDetectTimeout = 3.0;
constexpr double kDetectRetry = 5.0;
constexpr double kGapInquiry = 0.1;

// Covers each index read from the reply; the highest is 13, the last revision character.
constexpr std::size_t kIdentityReplyLength = 15;

// "0120" -> "01.20", "100" -> "1.00"; fewer than three digits: the text trimmed.
std::string versionText(const std::string& revision, const std::string& digits) {
    if (digits.size() < 3) return remotemodel::trimmed(revision);
    return digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
}

} // namespace

// Each call cancels the one still waiting, so a burst of calls ends in one inquiry 0.3 s after the
// last of them. The weak pointer lets the model go away in the meantime.
void RemoteModel::scheduleDetect() {
    pendingDetect_.cancel();
    std::weak_ptr<RemoteModel> weak = weak_from_this();
    pendingDetect_ = foundation::MainQueue::shared().asyncAfter(kDetectDebounce, [weak] {
        if (auto model = weak.lock()) model->startDetect();
    });
}

void RemoteModel::startDetect() {
    retryDetect_.cancel();
    detecting.set(true);
    detectTimeout_.cancel();
    // The time-out runs from when the inquiry leaves: behind a long paced
    // queue it must not say "No reply" before the synthesizer was asked.
    std::weak_ptr<RemoteModel> weak = weak_from_this();
    const auto channel = static_cast<std::uint8_t>(midiChannel.get() & 0x0F);
    queueMessage({0xF0, 0x7E, channel, 0x06, 0x01, 0xF7}, kGapInquiry, [weak] {
        auto model = weak.lock();
        // The inquiry may leave after detection has already ended by a reply or a cancel, and then
        // no time-out is armed. Two queued inquiries share one timer, which the later one
        // restarts.
        if (!model || !model->detecting.get()) return;
        model->detectTimeout_.cancel();
        model->detectTimeout_ = foundation::MainQueue::shared().asyncAfter(kDetectTimeout, [weak] {
            if (auto m = weak.lock()) m->detectTimedOut();
        });
    });
}

void RemoteModel::cancelDetectionForTesting() {
    pendingDetect_.cancel();
    detectTimeout_.cancel();
    retryDetect_.cancel();
    detecting.set(false);
}

void RemoteModel::detectTimedOut() {
    if (!detecting.get()) return;
    detecting.set(false);
    detectedDevice.set("");
    // Only the step from connected to not connected writes the status. The retries that follow
    // find `connected` false and leave the text as it is, while a silent channel is asked again 5
    // s after each time-out.
    if (connected.get()) {
        std::string text = "No reply on channel " + std::to_string(midiChannel.get() + 1);
        // Only where messages go through the host's track can the host be the one that
        // drops the replies.
        if (!embedded_ && !canSendDirect())
            text += "; edits still go out through the track (the DAW may not pass sysex "
                    "replies to MIDI plug-ins)";
        status.set(text);
    }
    connected.set(false);
    std::weak_ptr<RemoteModel> weak = weak_from_this();
    retryDetect_ = foundation::MainQueue::shared().asyncAfter(kDetectRetry, [weak] {
        auto model = weak.lock();
        if (model && !model->connected.get()) model->startDetect();
    });
}

// A reply that does not fit leaves `detecting` and the time-out alone, so a fitting one can still
// arrive in time. A fitting reply is taken even when no detection is running.
void RemoteModel::handleIdentityReply(const Bytes& bytes) {
    if (bytes.size() < kIdentityReplyLength || bytes[5] != 0x10 || bytes[6] != 0x06 ||
        bytes[7] != 0x00) {
        if (detecting.get())
            status.set("Device inquiry answered by something that is not a Matrix");
        return;
    }
    detecting.set(false);
    detectTimeout_.cancel();
    connected.set(true);
    retryDetect_.cancel();

    std::string revision;
    std::string digits;
    // All four characters go into `revision`, only the digits into `digits`: " 213" gives version
    // 2.13 and firmware 213.
    for (std::size_t i = 10; i <= 13; ++i) {
        const char c = static_cast<char>(bytes[i] & 0x7F);
        revision.push_back(c);
        if (c >= '0' && c <= '9') digits.push_back(c);
    }
    const std::string version = versionText(revision, digits);
    std::optional<std::int64_t> firmware;
    // std::stoll throws on an empty string, so without digits the firmware stays unset.
    if (!digits.empty()) firmware = std::stoll(digits.substr(0, 18));

    std::string device;
    std::string nameOfDevice;
    SynthMode detectedMode = SynthMode::quell;
    // Tested before byte 8, so it wins whatever that byte holds. This character is no digit: with
    // 120 after it the version is 1.20, and the firmware number is cleared.
    if (bytes[10] == 0x51) {
        device = "Ostra";
        nameOfDevice = "Ostra";
        detectedMode = SynthMode::quell;
        firmware.reset();
    } else if (bytes[8] == 2) {
        device = "Matrix-1000";
        nameOfDevice = "Matrix 1000";
        detectedMode = SynthMode::og;
    } else {
        device = "Matrix-6";
        nameOfDevice = "Matrix 6";
        detectedMode = SynthMode::matrix6;
    }
    detectedDevice.set(device + " v" + version);
    firmwareVersion.set(firmware);
    deviceName.set(nameOfDevice);
    mode.set(detectedMode);
    status.set("Detected " + detectedDevice.get() +
               (fastParameterEdits() ? ", fast parameter edits" : ""));
    // Runs after `mode` is set, since the sync asks for favourites only in quell mode.
    if (!embedded_) syncWithSynth();
}
