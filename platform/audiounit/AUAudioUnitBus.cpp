/*
 * Guards a bus's format: a new one replaces the stored one only if it passes the same check a host
 * can make beforehand.
 */
#include "audiounit/AUAudioUnitBus.h"

#include "audiounit/AudioUnitErrors.h"

bool AUAudioUnitBus::supports(const AudioFormat& format) const noexcept {
    // A NaN sample rate fails the range comparison and is refused too.
    return format.isStandard() && format.channelCount > 0 &&
           format.channelCount <= maximumChannelCount_ && format.sampleRate >= kMinimumSampleRate &&
           format.sampleRate <= kMaximumSampleRate;
}

OSStatus AUAudioUnitBus::setFormat(const AudioFormat& format) noexcept {
    if (!supports(format)) return kAudioUnitErr_FormatNotSupported;
    format_ = format;
    return noErr;
}
