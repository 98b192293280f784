/*
 * Implements the host's side of two conversations with a VST3 plug-in: answering which interfaces
 * the host offers, and logging the edits and restarts the plug-in reports. Log entries go through
 * record under a mutex, which entries, count and clear also take, so the plug-in may call from one
 * thread while the host reads from another.
 */
#include "HostContext.h"

#include <algorithm>

namespace host::vst3 {

using namespace Steinberg;
using namespace Steinberg::Vst;

tresult PLUGIN_API HostContext::queryInterface(const TUID interfaceId, void** object) {
    // The run loop is offered only when one was given; other requests go to the SDK's class. The
    // added reference belongs to the caller, who must release it.
    if (runLoop_ != nullptr && FUnknownPrivate::iidEqual(interfaceId, Linux::IRunLoop::iid)) {
        runLoop_->addRef();
        *object = runLoop_;
        return kResultOk;
    }
    return HostApplication::queryInterface(interfaceId, object);
}

tresult PLUGIN_API ComponentHandlerLog::beginEdit(ParamID id) {
    // The members left out take their defaults here, on the calling thread, which is how the entry
    // gets the plug-in's thread id.
    record({Call::beginEdit, id});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandlerLog::performEdit(ParamID id, ParamValue value) {
    record({Call::performEdit, id, value});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandlerLog::endEdit(ParamID id) {
    record({Call::endEdit, id});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandlerLog::restartComponent(int32 flags) {
    // The zeros for id and value are fillers needed to reach `flags` by position.
    record({Call::restartComponent, 0, 0.0, flags});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandlerLog::setDirty(TBool state) {
    record({Call::setDirty, 0, state != 0 ? 1.0 : 0.0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandlerLog::requestOpenEditor(FIDString) {
    // Tells the plug-in that no editor was opened; the request is not logged.
    return kResultFalse;
}

tresult PLUGIN_API ComponentHandlerLog::startGroupEdit() {
    return kResultOk;
}

tresult PLUGIN_API ComponentHandlerLog::finishGroupEdit() {
    return kResultOk;
}

tresult PLUGIN_API ComponentHandlerLog::queryInterface(const TUID interfaceId, void** object) {
    // Both handler interfaces derive from FUnknown, so a request for it must settle on one of
    // them: the same object has to give the same FUnknown pointer each time.
    if (FUnknownPrivate::iidEqual(interfaceId, IComponentHandler::iid) ||
        FUnknownPrivate::iidEqual(interfaceId, FUnknown::iid)) {
        addRef();
        *object = static_cast<IComponentHandler*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(interfaceId, IComponentHandler2::iid)) {
        addRef();
        *object = static_cast<IComponentHandler2*>(this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API ComponentHandlerLog::release() {
    // The count starts at 1 for the creator, so the object must come from `new` and be released
    // rather than deleted. The result is kept in a local because the member is gone after the
    // delete.
    const uint32 left = --references_;
    if (left == 0) delete this;
    return left;
}

void ComponentHandlerLog::record(Entry entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
}

// Returns a copy made under the lock, so the caller can walk it while new entries arrive.
std::vector<ComponentHandlerLog::Entry> ComponentHandlerLog::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

int ComponentHandlerLog::count(Call call) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [call](const Entry& e) { return e.call == call; }));
}

void ComponentHandlerLog::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

} // namespace host::vst3
