// vorn-host render --vst3 PATH: the same performance as the unit render,
// through a VST 3 bundle loaded as a Linux host loads it.
#include "Vst3RenderCommand.h"

#include "HostContext.h"
#include "HostRunLoop.h"
#include "LevelSummary.h"
#include "Vst3Instance.h"
#include "Vst3Module.h"
#include "Vst3Renderer.h"
#include "WavWriter.h"

#include <chrono>
#include <cmath>
#include <ostream>

namespace host {

int runVst3Render(const HostOptions& options, std::span<const HostEvent> performance,
                  double lengthSeconds, std::ostream& out, std::ostream& err) {
    const auto fail = [&err](const std::string& why) {
        err << "vorn-host: " << why << '\n';
        return 1;
    };
    std::string error;
    const std::unique_ptr<vst3::Vst3Module> module =
        vst3::Vst3Module::load(options.vst3Path, error);
    if (!module) return fail(error);

    vst3::HostRunLoop runLoop;
    vst3::HostContext context(&runLoop); // owned by the host: not counted
    std::unique_ptr<vst3::Vst3Instance> instance =
        vst3::Vst3Instance::create(*module->factory(), &context, error);
    if (!instance) return fail(options.vst3Path + ": " + error);

    const auto frames = static_cast<std::int64_t>(std::llround(lengthSeconds * options.sampleRate));
    vst3::Vst3RenderSettings settings;
    settings.sampleRate = options.sampleRate;
    settings.blockSize = static_cast<Steinberg::int32>(options.bufferFrames);
    settings.program = options.program;
    settings.voices = options.voices;
    const vst3::Vst3RenderResult audio =
        vst3::renderOffline(*instance, settings, performance, frames,
                            [&runLoop] { runLoop.runOnce(std::chrono::milliseconds(0)); });
    instance.reset();
    if (!audio.ok()) return fail(audio.error);

    const auto rate = static_cast<std::uint32_t>(std::lround(options.sampleRate));
    if (!writeStereoWav(options.outPath, audio.left.data(), audio.right.data(), audio.left.size(),
                        rate, options.format, error))
        return fail(error);
    const LevelSummary levels =
        measureLevels(audio.left.data(), audio.right.data(), audio.left.size());
    out << summaryLine(options.outPath, static_cast<double>(frames) / options.sampleRate, levels)
        << '\n';
    return 0;
}

} // namespace host
