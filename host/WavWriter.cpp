/*
 * Writes stereo float audio to a WAV file through libsndfile, using a temporary file that is
 * renamed over the target at the end. The calls go open, then write as often as needed, then
 * finish; a non-null file_ marks the span in which write and finish are allowed. Every early end
 * goes through abandon, which closes the handle and removes the temporary file. The frame and
 * clipping counts start afresh at each open and stay readable after finish.
 */
#include "WavWriter.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

namespace host {
namespace {

constexpr int kChannels = 2;
// Frames interleaved and handed to libsndfile at a time.
constexpr std::size_t kChunkFrames = 4096;
// Room left in the 32-bit RIFF size for the header: the extensible fmt
// chunk, fact, libsndfile's padding chunk and the data chunk's own header
// come to about a hundred bytes.
constexpr std::uint64_t kHeaderAllowance = 4096;

int sndfileFormat(WavSampleFormat format) noexcept {
    switch (format) {
    case WavSampleFormat::float32:
        return SF_FORMAT_WAVEX | SF_FORMAT_FLOAT;
    case WavSampleFormat::pcm24:
        return SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    case WavSampleFormat::pcm16:
        return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    }
    return 0;
}

std::uint64_t bytesPerSample(WavSampleFormat format) noexcept {
    switch (format) {
    case WavSampleFormat::float32:
        return 4;
    case WavSampleFormat::pcm24:
        return 3;
    case WavSampleFormat::pcm16:
        return 2;
    }
    // Only a value outside the enum gets here; the largest sample size then gives the lowest, most
    // cautious frame limit.
    return 4;
}

} // namespace

// Closes the handle whenever the owner drops it. A null handle means finish has already closed it,
// which prevents a second sf_close.
struct StereoWavWriter::File {
    SNDFILE* handle = nullptr;
    ~File() {
        if (handle != nullptr) sf_close(handle);
    }
};

const char* wavFormatName(WavSampleFormat format) noexcept {
    switch (format) {
    case WavSampleFormat::float32:
        return "32-bit float";
    case WavSampleFormat::pcm24:
        return "24-bit";
    case WavSampleFormat::pcm16:
        return "16-bit";
    }
    return "";
}

// The division rounds down to whole frames. For 16-bit stereo, (4294967295 - 4096) / (2 * 2) gives
// 1073740799 frames, a little over six hours at 48000 Hz.
std::uint64_t maxWavFrames(WavSampleFormat format) noexcept {
    return (std::numeric_limits<std::uint32_t>::max() - kHeaderAllowance) /
           (kChannels * bytesPerSample(format));
}

StereoWavWriter::StereoWavWriter() = default;

StereoWavWriter::~StereoWavWriter() {
    abandon();
}

// Does nothing when no file is open, so it can be called at any time. The file is closed before it
// is removed, and a target written in place is left where it is, since it is not ours to delete.
void StereoWavWriter::abandon() noexcept {
    if (file_ == nullptr) return;
    file_.reset();
    std::error_code ec;
    if (partialPath_ != path_) std::filesystem::remove(partialPath_, ec);
}

bool StereoWavWriter::open(const std::filesystem::path& path, std::uint32_t sampleRate,
                           WavSampleFormat format, std::string& error) {
    // Reopening drops an unfinished render first. This must come before the paths change, because
    // abandon uses them to find the file to remove.
    abandon();
    path_ = path;
    format_ = format;
    framesWritten_ = 0;
    clippedSamples_ = 0;
    // Hidden, beside the target (so the final rename stays on one file
    // system), and named after this process so that two renders never meet.
    // Something other than a file (a device, a pipe) is written in place.
    std::error_code ec;
    // A path that does not exist yet, or whose status cannot be read, is not in place and takes
    // the temporary file route.
    const auto status = std::filesystem::status(path, ec);
    const bool inPlace =
        std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
    // For out.wav in process 123 the name becomes .out.wav.123.partial.
    std::string hidden = ".";
    hidden += path.filename().string();
    hidden += '.';
    hidden += std::to_string(getpid());
    hidden += ".partial";
    partialPath_ = inPlace ? path : path.parent_path() / hidden;

    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = kChannels;
    info.format = sndfileFormat(format);
    SNDFILE* handle = sf_open(partialPath_.c_str(), SFM_WRITE, &info);
    if (handle == nullptr) {
        // There is no handle after a failed open, so libsndfile is asked for its general error.
        // The message names the path the user gave, not the hidden one.
        error = "cannot open " + path.string() + " for writing: " + sf_strerror(nullptr);
        return false;
    }
    file_ = std::make_unique<File>();
    file_->handle = handle;
    // The data as rendered: no PEAK chunk to keep up to date, and integer
    // formats clip at full scale instead of wrapping around.
    sf_command(handle, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    sf_command(handle, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // Sized once for a full chunk, so write needs no allocation of its own however long a block
    // is.
    interleaved_.assign(kChunkFrames * kChannels, 0.0f);
    return true;
}

bool StereoWavWriter::write(const float* left, const float* right, std::size_t frames,
                            std::string& error) {
    if (file_ == nullptr) {
        error = "the WAV file is not open";
        return false;
    }
    // Subtracting from the limit avoids the overflow that adding `frames` to the count could
    // cause; the count never exceeds the limit, so the difference cannot wrap. A block that does
    // not fit is refused whole and the file stays open, whereas a failed disk write below abandons
    // it.
    if (frames > maxWavFrames(format_) - framesWritten_) {
        error = "the audio is too long for a WAV file";
        return false;
    }
    const bool isFloat = format_ == WavSampleFormat::float32;
    for (std::size_t done = 0; done < frames;) {
        const std::size_t count = std::min(kChunkFrames, frames - done);
        for (std::size_t i = 0; i < count; ++i) {
            float pair[kChannels] = {left[done + i], right[done + i]};
            if (!isFloat) {
                for (float& sample : pair) {
                    // NaN needs its own test because it compares false with everything and would
                    // slip past the check for full scale. Louder samples are only counted here and
                    // keep their value; libsndfile clips them. The count is per sample, so a frame
                    // too loud on both sides adds two, while exactly 1.0 adds none.
                    if (std::isnan(sample)) {
                        sample = 0.0f;
                        ++clippedSamples_;
                    } else if (std::fabs(sample) > 1.0f) {
                        ++clippedSamples_;
                    }
                }
            }
            interleaved_[kChannels * i] = pair[0];
            interleaved_[kChannels * i + 1] = pair[1];
        }
        const auto written =
            sf_writef_float(file_->handle, interleaved_.data(), static_cast<sf_count_t>(count));
        // A short write counts as a failure. The message is built before abandon, which closes the
        // handle that sf_strerror reads from.
        if (written != static_cast<sf_count_t>(count)) {
            error = "cannot write " + path_.string() + ": " + sf_strerror(file_->handle);
            abandon();
            return false;
        }
        done += count;
        framesWritten_ += count;
    }
    return true;
}

bool StereoWavWriter::finish(std::string& error) {
    if (file_ == nullptr) {
        error = "the WAV file is not open";
        return false;
    }
    // Closed by hand rather than by File's destructor, because the result matters: closing
    // completes the file, and an error at that point must stop the rename.
    const int closed = sf_close(file_->handle);
    file_->handle = nullptr;
    if (closed != 0) {
        error = "cannot write " + path_.string() + ": " + sf_error_number(closed);
        abandon();
        return false;
    }
    std::error_code ec;
    // `ec` stays clear when the target was written in place, so the check below passes. After a
    // failed rename file_ is still set, which lets abandon remove the temporary file.
    if (partialPath_ != path_) std::filesystem::rename(partialPath_, path_, ec);
    if (ec) {
        error = "cannot write " + path_.string() + ": " + ec.message();
        abandon();
        return false;
    }
    // Marks the writer as closed, so the destructor's abandon has nothing left to do.
    file_.reset();
    return true;
}

bool writeStereoWav(const std::filesystem::path& path, const float* left, const float* right,
                    std::size_t frames, std::uint32_t sampleRate, WavSampleFormat format,
                    std::string& error, std::uint64_t* clippedSamples) {
    StereoWavWriter writer;
    if (!writer.open(path, sampleRate, format, error)) return false;
    if (!writer.write(left, right, frames, error)) return false;
    // Copied before finish, so the caller gets the count even if completing the file then fails.
    if (clippedSamples != nullptr) *clippedSamples = writer.clippedSamples();
    return writer.finish(error);
}

} // namespace host
