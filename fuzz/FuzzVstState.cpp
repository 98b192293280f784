// The VST 3 instrument's state stream as a host restores it from a project.
// Whatever it takes, a state it accepts must save to a stream that it accepts
// again and that saves to the same bytes; a state it refuses changes nothing.
// Input: the stream's bytes.
#include "FuzzInput.h"
#include "Processor.h"

#include "base/source/fobject.h"
#include "public.sdk/source/common/memorystream.h"

#include <vector>

namespace {

using Steinberg::IPtr;
using Steinberg::MemoryStream;

Steinberg::tresult load(vorn::Processor& processor, const std::uint8_t* data, std::size_t size) {
    IPtr<MemoryStream> stream(new MemoryStream(), false);
    Steinberg::int32 written = 0;
    if (size > 0)
        stream->write(const_cast<std::uint8_t*>(data), static_cast<Steinberg::int32>(size),
                      &written);
    Steinberg::int64 position = 0;
    stream->seek(0, Steinberg::IBStream::kIBSeekSet, &position);
    return processor.setState(stream);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Uninitialised: no editor link and no shared folder, only the stream and the engine.
    IPtr<vorn::Processor> processor(new vorn::Processor(), false);
    const std::vector<std::uint8_t> before = processor->stateBytes();
    if (load(*processor, data, size) != Steinberg::kResultOk) {
        FUZZ_CHECK(processor->stateBytes() == before);
        return 0;
    }
    const std::vector<std::uint8_t> saved = processor->stateBytes();
    IPtr<vorn::Processor> second(new vorn::Processor(), false);
    FUZZ_CHECK(load(*second, saved.data(), saved.size()) == Steinberg::kResultOk);
    FUZZ_CHECK(second->stateBytes() == saved);
    return 0;
}
