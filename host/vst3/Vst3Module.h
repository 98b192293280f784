#pragma once

#include "pluginterfaces/base/ipluginbase.h"

#include <memory>
#include <string>

namespace host::vst3 {

// A VST 3 bundle loaded as a Linux host loads it: the shared library of
// `Contents/x86_64-linux/` opened with dlopen, its ModuleEntry called with
// the library's handle, and its factory taken. Closing releases the factory,
// calls ModuleExit and closes the library.
class Vst3Module {
public:
    // `path`: a `….vst3` bundle folder, or the shared library itself. None,
    // with the reason in `error`, when it cannot be loaded.
    static std::unique_ptr<Vst3Module> load(const std::string& path, std::string& error);
    ~Vst3Module();
    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    Steinberg::IPluginFactory* factory() const noexcept { return factory_; }
    // The library's own symbol, or null.
    void* symbol(const char* name) const;
    const std::string& libraryPath() const noexcept { return libraryPath_; }

private:
    Vst3Module() = default;

    void* handle_ = nullptr;
    Steinberg::IPluginFactory* factory_ = nullptr;
    bool entered_ = false;
    std::string libraryPath_;
};

// The library inside a bundle folder; a path that is not a folder is taken as
// the library. Empty when the folder holds none.
std::string bundleLibraryPath(const std::string& path);

} // namespace host::vst3
