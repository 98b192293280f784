#pragma once

#include "pluginterfaces/base/funknown.h"

namespace vorn {

// What the factory tells a host about the plug-in and its one class.
namespace classinfo {
constexpr const char* kVendor = "Halwick";
constexpr const char* kEmail = "";
constexpr const char* kCategory = "Audio Module Class";
constexpr const char* kName = "Vorn";
constexpr const char* kSubCategories = "Instrument|Synth";
constexpr const char* kVersion = "1.4.2.8";
// The interfaces are those of 3.7.2, which hosts of either version accept.
constexpr const char* kSdkVersion = "VST 3.8.1";
constexpr Steinberg::int32 kCardinality = 0x7FFFFFFF; // many instances
constexpr Steinberg::uint32 kClassFlags = 0;

// 25 86 AD B5 33 E0 41 55 B1 12 1A 51 51 72 F1 45
inline const Steinberg::FUID& processorId() {
    static const Steinberg::FUID id(0x2586ADB5, 0x33E04155, 0xB1121A51, 0x5172F145);
    return id;
}
} // namespace classinfo

// The maker's web address, a setting of the build.
const char* vendorUrl() noexcept;

} // namespace vorn
