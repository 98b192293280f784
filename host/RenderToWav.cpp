/*
 * Streams rendered blocks into a level meter and a WAV file at the same time, then turns the
 * outcome into printed lines and an exit status. The writer has to open before the producer runs
 * and finish before the summary is printed, so that a success line appears only once the file is
 * complete.
 */
#include "RenderToWav.h"

#include "LevelSummary.h"
#include "WavWriter.h"

#include <ostream>

namespace host {

int reportFailure(std::ostream& err, const std::string& why) {
    err << "vorn-host: " << why << '\n';
    return 1;
}

int renderToWav(const HostOptions& options, AUEventSampleTime frames, const BlockProducer& produce,
                std::ostream& out, std::ostream& err) {
    StereoWavWriter writer;
    std::string error;
    const auto rate = static_cast<std::uint32_t>(options.sampleRate);
    if (!writer.open(options.outPath, rate, options.format, error))
        return reportFailure(err, error);
    LevelMeter meter;
    error = produce(
        [&](const float* left, const float* right, AUAudioFrameCount count, std::string& why) {
            meter.add(left, right, count);
            return writer.write(left, right, count, why);
        });
    // Leaving before finish lets the writer's destructor discard the partial file.
    if (!error.empty()) return reportFailure(err, error);
    if (!writer.finish(error)) return reportFailure(err, error);

    // The length printed comes from `frames`, not from a count of what was written: 96000 frames
    // at 48000 Hz read as 2 seconds.
    out << summaryLine(options.outPath, static_cast<double>(frames) / options.sampleRate,
                       meter.summary())
        << '\n';
    if (const std::string warning =
            clippingWarning(writer.clippedSamples(), wavFormatName(options.format));
        !warning.empty())
        err << "vorn-host: " << warning << '\n';
    return 0;
}

} // namespace host
