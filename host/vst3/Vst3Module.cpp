/*
 * Opens a plug-in library and takes its factory, and undoes exactly as much as was done. Loading
 * resolves the path, opens the library, looks up the two required entry points, runs ModuleEntry
 * and then asks for the factory. A failing step fills `error` and returns null, and the half-built
 * module's destructor cleans up from the members set so far.
 */
#include "Vst3Module.h"

#include <dlfcn.h>
#include <filesystem>

namespace host::vst3 {

namespace {

using ModuleEntryFunction = bool (*)(void*);
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = Steinberg::IPluginFactory* (*)();

} // namespace

std::string bundleLibraryPath(const std::string& path) {
    namespace fs = std::filesystem;
    // The error_code overloads report a missing or unreadable folder as false or an empty listing
    // instead of throwing.
    std::error_code failed;
    if (!fs::is_directory(path, failed)) return path;
    const fs::path bundle(path);
    const fs::path folder = bundle / "Contents" / "x86_64-linux";
    // For a bundle named Synth.vst3 the stem is Synth, so Synth.so is tried first.
    fs::path library = folder / (bundle.stem().string() + ".so");
    if (fs::exists(library, failed)) return library.string();
    // A bundle whose library has another name: its only .so.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, failed))
        if (entry.path().extension() == ".so") return entry.path().string();
    return {};
}

std::unique_ptr<Vst3Module> Vst3Module::load(const std::string& path, std::string& error) {
    const std::string library = bundleLibraryPath(path);
    if (library.empty()) {
        error = path + " holds no Contents/x86_64-linux/*.so";
        return nullptr;
    }
    std::unique_ptr<Vst3Module> module(new Vst3Module());
    module->libraryPath_ = library;
    // RTLD_NOW makes unresolved symbols fail here rather than in mid-render; RTLD_LOCAL keeps the
    // library's symbols from serving later-loaded ones.
    module->handle_ = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module->handle_ == nullptr) {
        const char* why = ::dlerror();
        error = "cannot load " + library + ": " + (why != nullptr ? why : "unknown error");
        return nullptr;
    }
    auto entry = reinterpret_cast<ModuleEntryFunction>(module->symbol("ModuleEntry"));
    auto getFactory = reinterpret_cast<GetFactoryFunction>(module->symbol("GetPluginFactory"));
    if (entry == nullptr || getFactory == nullptr) {
        error = library + " is not a VST 3 module (no ModuleEntry or GetPluginFactory)";
        return nullptr;
    }
    if (!entry(module->handle_)) {
        error = library + ": ModuleEntry failed";
        return nullptr;
    }
    // Set only after ModuleEntry succeeded, so that ModuleExit is not called without a matching
    // entry.
    module->entered_ = true;
    module->factory_ = getFactory();
    if (module->factory_ == nullptr) {
        error = library + ": GetPluginFactory answered no factory";
        return nullptr;
    }
    return module;
}

void* Vst3Module::symbol(const char* name) const {
    return handle_ != nullptr ? ::dlsym(handle_, name) : nullptr;
}

// The factory's code lives in the library, so it is released first, then ModuleExit runs, and the
// library is closed last. Objects created from the factory must be gone before this.
Vst3Module::~Vst3Module() {
    if (factory_ != nullptr) factory_->release();
    if (entered_)
        if (auto exit = reinterpret_cast<ModuleExitFunction>(symbol("ModuleExit"))) exit();
    if (handle_ != nullptr) ::dlclose(handle_);
}

} // namespace host::vst3
