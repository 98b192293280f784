// The bundle's exported entry points: the factory and the Linux module entry
// and exit (with the other platforms' names besides). Nothing runs before a
// host calls one of them.
#include "Module.h"
#include "PluginFactory.h"

#include "pluginterfaces/base/fplatform.h"

#define VORN_EXPORT extern "C" __attribute__((visibility("default")))

VORN_EXPORT Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() {
    return vorn::PluginFactory::shared();
}

VORN_EXPORT bool ModuleEntry(void* sharedLibraryHandle) {
    return vorn::module::enter(sharedLibraryHandle);
}

VORN_EXPORT bool ModuleExit() {
    return vorn::module::exit();
}

VORN_EXPORT bool bundleEntry(void* bundle) {
    return vorn::module::enter(bundle);
}

VORN_EXPORT bool bundleExit() {
    return vorn::module::exit();
}
