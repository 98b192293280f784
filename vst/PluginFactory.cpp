/*
 * Describes the plug-in's single class to a host and creates instances of it. The host gets the
 * factory from shared(), reads the class records in one of three formats, then passes the class id
 * back to createInstance. One lazily created factory serves all callers: the module holds one
 * reference and each caller of shared() another, so the object dies only when both sides have let
 * go. A mutex guards the shared pointer, while the reference count is atomic.
 */
#include "PluginFactory.h"

#include "ClassInfo.h"
#include "Processor.h"
#include "Utf16.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace vorn {

using namespace Steinberg;

namespace {

std::mutex factoryMutex;
PluginFactory* factory = nullptr;

template <std::size_t N>
void copyText(char8 (&target)[N], const char* text) {
    // Text that does not fit is cut, leaving room for the terminator: "Vorn" into four characters
    // is stored as "Vor" and a zero.
    const std::size_t length = std::min(std::strlen(text), N - 1);
    std::memcpy(target, text, length);
    target[length] = 0;
}

template <std::size_t N>
void copyWide(char16 (&target)[N], const char* text) {
    // Converted before measuring, because the limit counts UTF-16 units and not the bytes of the
    // source text.
    const std::u16string wide = utf16FromUtf8(text);
    const std::size_t length = std::min(wide.size(), N - 1);
    std::copy_n(wide.begin(), length, target);
    target[length] = 0;
}

} // namespace

PluginFactory* PluginFactory::shared() {
    std::lock_guard lock(factoryMutex);
    if (factory == nullptr) factory = new PluginFactory(); // the module's own reference
    // Added under the lock, so a concurrent releaseShared cannot delete the factory between its
    // lookup and this reference.
    factory->addRef();
    return factory;
}

void PluginFactory::releaseShared() {
    std::lock_guard lock(factoryMutex);
    if (factory == nullptr) return;
    // Deletes the factory only if no host reference is left. Clearing the pointer makes a later
    // shared() build a new factory and turns a second release into a no-op.
    factory->release();
    factory = nullptr;
}

PluginFactory::~PluginFactory() = default;

tresult PLUGIN_API PluginFactory::queryInterface(const TUID interfaceId, void** object) {
    if (object == nullptr) return kInvalidArgument;
    // The factory interfaces derive from one another in a single chain, so one pointer answers all
    // four ids.
    if (FUnknownPrivate::iidEqual(interfaceId, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(interfaceId, IPluginFactory::iid) ||
        FUnknownPrivate::iidEqual(interfaceId, IPluginFactory2::iid) ||
        FUnknownPrivate::iidEqual(interfaceId, IPluginFactory3::iid)) {
        addRef();
        *object = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API PluginFactory::addRef() {
    return ++references_;
}

uint32 PLUGIN_API PluginFactory::release() {
    // The result is kept in a local because the member is gone after the delete; the atomic
    // decrement lets just one caller see zero.
    const uint32 left = --references_;
    if (left == 0) delete this;
    return left;
}

tresult PLUGIN_API PluginFactory::getFactoryInfo(PFactoryInfo* info) {
    if (info == nullptr) return kInvalidArgument;
    *info = PFactoryInfo();
    copyText(info->vendor, classinfo::kVendor);
    copyText(info->url, vendorUrl());
    copyText(info->email, classinfo::kEmail);
    info->flags = PFactoryInfo::kUnicode;
    return kResultOk;
}

int32 PLUGIN_API PluginFactory::countClasses() {
    return 1;
}

tresult PLUGIN_API PluginFactory::getClassInfo(int32 index, PClassInfo* info) {
    if (info == nullptr) return kInvalidArgument;
    // Index 0 is the one class that countClasses reports; negative indexes fail here too.
    if (index != 0) return kInvalidArgument;
    *info = PClassInfo();
    classinfo::processorId().toTUID(info->cid);
    info->cardinality = classinfo::kCardinality;
    copyText(info->category, classinfo::kCategory);
    copyText(info->name, classinfo::kName);
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
    if (info == nullptr) return kInvalidArgument;
    if (index != 0) return kInvalidArgument;
    *info = PClassInfo2();
    classinfo::processorId().toTUID(info->cid);
    info->cardinality = classinfo::kCardinality;
    copyText(info->category, classinfo::kCategory);
    copyText(info->name, classinfo::kName);
    info->classFlags = classinfo::kClassFlags;
    copyText(info->subCategories, classinfo::kSubCategories);
    copyText(info->vendor, "");
    copyText(info->version, classinfo::kVersion);
    copyText(info->sdkVersion, classinfo::kSdkVersion);
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
    if (info == nullptr) return kInvalidArgument;
    if (index != 0) return kInvalidArgument;
    *info = PClassInfoW();
    // The id must be the one createInstance compares against, or the host could list the class but
    // not create it.
    classinfo::processorId().toTUID(info->cid);
    info->cardinality = classinfo::kCardinality;
    copyText(info->category, classinfo::kCategory);
    copyWide(info->name, classinfo::kName);
    info->classFlags = classinfo::kClassFlags;
    copyText(info->subCategories, classinfo::kSubCategories);
    copyWide(info->vendor, "");
    copyWide(info->version, classinfo::kVersion);
    copyWide(info->sdkVersion, classinfo::kSdkVersion);
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::createInstance(FIDString classId, FIDString interfaceId,
                                                 void** object) {
    if (object == nullptr) return kInvalidArgument;
    *object = nullptr;
    // The output is already null here, so a caller that ignores the result does not pick up a
    // stale pointer.
    if (classId == nullptr || interfaceId == nullptr) return kInvalidArgument;
    if (!FUnknownPrivate::iidEqual(classId, classinfo::processorId().toTUID())) return kNoInterface;
    FUnknown* instance = Processor::createInstance(nullptr);
    const tresult found = instance->queryInterface(interfaceId, object);
    // The query added the host's reference, so the local one is dropped whether it succeeded or
    // not; after a failed query nothing here holds on to the processor.
    instance->release();
    if (found != kResultOk) *object = nullptr;
    return found == kResultOk ? kResultOk : kNoInterface;
}

// The context is accepted but not stored, so no reference to it is taken.
tresult PLUGIN_API PluginFactory::setHostContext(FUnknown*) {
    return kResultOk;
}

} // namespace vorn
