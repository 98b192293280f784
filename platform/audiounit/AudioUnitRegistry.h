#pragma once

#include "audiounit/AUAudioUnit.h"
#include "audiounit/AUAudioUnitFactory.h"
#include "audiounit/AudioComponentDescription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class AudioUnitRegistry;

// The entry point a unit library exports: it registers the library's units.
//   extern "C" void VornRegisterAudioUnits(AudioUnitRegistry& registry);
using AudioUnitRegistrationFunction = void (*)(AudioUnitRegistry& registry);
inline constexpr const char* kAudioUnitRegistrationSymbol = "VornRegisterAudioUnits";

// The units a process knows: each registered with its description, name,
// version and a factory that makes one. Hosts find units by description
// (zero fields are wildcards) and create them. Units come from the program
// itself or from shared libraries loaded with `loadLibrary`. Any thread.
class AudioUnitRegistry {
public:
    using Factory = std::function<std::unique_ptr<AUAudioUnit>(const AudioComponentDescription&)>;

    struct Component {
        AudioComponentDescription description;
        std::string name;
        std::uint32_t version = 0;
        Factory factory;
    };

    AudioUnitRegistry() = default;
    AudioUnitRegistry(const AudioUnitRegistry&) = delete;
    AudioUnitRegistry& operator=(const AudioUnitRegistry&) = delete;

    // The process's registry.
    static AudioUnitRegistry& shared();

    // Refuses (false) a description with a zero type, subtype or maker, one
    // already registered, and an empty factory.
    bool registerComponent(const AudioComponentDescription& description, std::string name,
                           std::uint32_t version, Factory factory);

    // The registered components that match `pattern`, in registration order.
    std::vector<Component> components(const AudioComponentDescription& pattern = {}) const;
    // The first component that matches `pattern`.
    std::optional<Component> find(const AudioComponentDescription& pattern) const;

    // Creates the first unit matching `pattern`. Null, with the reason in
    // `error` when given, when none matches or its factory fails.
    std::unique_ptr<AUAudioUnit> instantiate(const AudioComponentDescription& pattern,
                                             std::string* error = nullptr) const;

    // An extension's principal class: the object the host makes first, on
    // the main thread, which then makes the extension's unit (and, being a
    // view controller too, shows its editor). Refuses (false) what
    // `registerComponent` refuses.
    using PrincipalClassFactory = std::function<std::shared_ptr<AUAudioUnitFactory>()>;
    bool registerPrincipalClass(const AudioComponentDescription& description,
                                PrincipalClassFactory factory);
    // Main thread. A new principal class of the first extension matching
    // `pattern`; null, with the reason in `error` when given, when none
    // matches or its factory fails.
    std::shared_ptr<AUAudioUnitFactory> makePrincipalClass(const AudioComponentDescription& pattern,
                                                           std::string* error = nullptr) const;

    // Loads a shared library and calls its registration entry point with this
    // registry. A library already loaded is not registered twice. Libraries
    // stay loaded for the life of the process (their units' code lives there).
    // False, with the reason in `error` when given, when the library cannot be
    // loaded or lacks the entry point.
    bool loadLibrary(const std::string& path, std::string* error = nullptr);

private:
    mutable std::mutex mutex_;
    std::vector<Component> components_;
    std::vector<std::pair<AudioComponentDescription, PrincipalClassFactory>> principalClasses_;
    std::vector<void*> libraries_;
};
