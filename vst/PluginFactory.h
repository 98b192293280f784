#pragma once

#include "pluginterfaces/base/ipluginbase.h"

#include <atomic>

namespace vorn {

// The module's factory: one class, the Vorn instrument. Created on the first
// GetPluginFactory call and shared by every later one.
class PluginFactory final : public Steinberg::IPluginFactory3 {
public:
    using tresult = Steinberg::tresult;

    // The factory, with a reference added for the caller.
    static PluginFactory* shared();
    // Module exit: drops the module's own reference.
    static void releaseShared();

    // ---- FUnknown ----
    tresult PLUGIN_API queryInterface(const Steinberg::TUID interfaceId, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // ---- IPluginFactory ----
    tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* info) override;
    Steinberg::int32 PLUGIN_API countClasses() override;
    tresult PLUGIN_API getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo* info) override;
    tresult PLUGIN_API createInstance(Steinberg::FIDString classId,
                                      Steinberg::FIDString interfaceId, void** object) override;
    // ---- IPluginFactory2 ----
    tresult PLUGIN_API getClassInfo2(Steinberg::int32 index, Steinberg::PClassInfo2* info) override;
    // ---- IPluginFactory3 ----
    tresult PLUGIN_API getClassInfoUnicode(Steinberg::int32 index,
                                           Steinberg::PClassInfoW* info) override;
    tresult PLUGIN_API setHostContext(Steinberg::FUnknown* context) override;

    virtual ~PluginFactory();

private:
    PluginFactory() = default;

    std::atomic<Steinberg::uint32> references_{1};
};

} // namespace vorn
