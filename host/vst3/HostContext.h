#pragma once

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace host::vst3 {

// The host application handed to `initialize` (owned by the host; the SDK's
// class is not reference counted), which also offers
// the host's run loop when there is one (as some Linux hosts do).
class HostContext final : public Steinberg::Vst::HostApplication {
public:
    explicit HostContext(Steinberg::Linux::IRunLoop* runLoop = nullptr) : runLoop_(runLoop) {}
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID interfaceId,
                                                 void** object) override;

private:
    Steinberg::Linux::IRunLoop* runLoop_;
};

// Records what the plug-in tells the host about its parameters and project.
class ComponentHandlerLog final : public Steinberg::Vst::IComponentHandler,
                                  public Steinberg::Vst::IComponentHandler2 {
public:
    enum class Call { beginEdit, performEdit, endEdit, restartComponent, setDirty };
    struct Entry {
        Call call;
        Steinberg::Vst::ParamID id = 0;
        double value = 0.0; // performEdit's value, setDirty's state
        Steinberg::int32 flags = 0;
        std::thread::id thread = std::this_thread::get_id(); // where the plug-in called
    };

    ComponentHandlerLog() = default;
    virtual ~ComponentHandlerLog() = default;

    // ---- IComponentHandler ----
    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                              Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;
    // ---- IComponentHandler2 ----
    Steinberg::tresult PLUGIN_API setDirty(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API requestOpenEditor(Steinberg::FIDString name) override;
    Steinberg::tresult PLUGIN_API startGroupEdit() override;
    Steinberg::tresult PLUGIN_API finishGroupEdit() override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID interfaceId,
                                                 void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references_; }
    Steinberg::uint32 PLUGIN_API release() override;

    std::vector<Entry> entries() const;
    int count(Call call) const;
    void clear();

private:
    void record(Entry entry);

    std::atomic<Steinberg::uint32> references_{1};
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

} // namespace host::vst3
