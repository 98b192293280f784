// vorn-host render --vst3 PATH: the same performance as the unit render,
// through a VST 3 bundle loaded as a Linux host loads it.
#include "Vst3RenderCommand.h"

#include "HostContext.h"
#include "HostRunLoop.h"
#include "RenderToWav.h"
#include "Vst3Instance.h"
#include "Vst3Module.h"
#include "Vst3Renderer.h"

#include <chrono>

namespace host {

int runVst3Render(const HostOptions& options, std::span<const HostEvent> performance,
                  AUEventSampleTime frames, std::ostream& out, std::ostream& err) {
    std::string error;
    const std::unique_ptr<vst3::Vst3Module> module =
        vst3::Vst3Module::load(options.vst3Path, error);
    if (!module) return reportFailure(err, error);

    vst3::HostRunLoop runLoop;
    vst3::HostContext context(&runLoop); // owned by the host: not counted
    const std::unique_ptr<vst3::Vst3Instance> instance =
        vst3::Vst3Instance::create(*module->factory(), &context, error);
    if (!instance) return reportFailure(err, options.vst3Path + ": " + error);

    vst3::Vst3RenderSettings settings;
    settings.sampleRate = options.sampleRate;
    settings.blockSize = static_cast<Steinberg::int32>(options.bufferFrames);
    settings.setup = unitSetupFor(options);
    return renderToWav(
        options, frames,
        [&](const RenderedBlockSink& sink) {
            return vst3::renderOffline(*instance, settings, performance, frames, sink, [&runLoop] {
                runLoop.runOnce(std::chrono::milliseconds(0));
            });
        },
        out, err);
}

} // namespace host
