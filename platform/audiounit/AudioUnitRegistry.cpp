/*
 * Keeps unit factories and principal class factories in two separate lists, with the handles of
 * loaded libraries beside them, all guarded by one mutex. Registration appends and lookups scan
 * from the front, so the earliest match wins when a pattern has wildcards. Factories and library
 * entry points run with the mutex released, which lets them call back into the registry. A factory
 * that throws or returns null ends as a null result with a message, not as an exception for the
 * caller.
 */
#include "audiounit/AudioUnitRegistry.h"

#include <dlfcn.h>

#include <algorithm>
#include <exception>

namespace {

// The message is optional for callers; a null pointer skips the store, though the text has been
// built by then.
void setError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

std::string describe(const AudioComponentDescription& d) {
    return fourCharString(d.componentType) + "/" + fourCharString(d.componentSubType) + "/" +
           fourCharString(d.componentManufacturer);
}

// The same component: type, subtype and maker all equal.
bool sameComponent(const AudioComponentDescription& a, const AudioComponentDescription& b) {
    // Flags and their mask are left out, so descriptions that differ only there count as
    // duplicates. Zero is no wildcard here, unlike in matches.
    return a.componentType == b.componentType && a.componentSubType == b.componentSubType &&
           a.componentManufacturer == b.componentManufacturer;
}

} // namespace

AudioUnitRegistry& AudioUnitRegistry::shared() {
    // Created on the first call; the language makes that initialization happen once even when
    // threads race to it.
    static AudioUnitRegistry registry;
    return registry;
}

bool AudioUnitRegistry::registerComponent(const AudioComponentDescription& description,
                                          std::string name, std::uint32_t version,
                                          Factory factory) {
    // Zero is the wildcard of search patterns, so a registered identity needs all three fields
    // set.
    if (description.componentType == 0 || description.componentSubType == 0 ||
        description.componentManufacturer == 0 || !factory) {
        return false;
    }
    std::lock_guard lock(mutex_);
    // The search and the append share one lock; otherwise two threads could both find the
    // component absent and add it twice.
    const bool known = std::any_of(components_.begin(), components_.end(), [&](const Component& c) {
        return sameComponent(c.description, description);
    });
    if (known) return false;
    components_.push_back(Component{description, std::move(name), version, std::move(factory)});
    return true;
}

std::vector<AudioUnitRegistry::Component>
AudioUnitRegistry::components(const AudioComponentDescription& pattern) const {
    std::lock_guard lock(mutex_);
    std::vector<Component> found;
    for (const Component& c : components_) {
        // Copies are returned, so the result stays usable after the lock is released and while
        // others register.
        if (c.description.matches(pattern)) found.push_back(c);
    }
    return found;
}

std::optional<AudioUnitRegistry::Component>
AudioUnitRegistry::find(const AudioComponentDescription& pattern) const {
    std::lock_guard lock(mutex_);
    for (const Component& c : components_) {
        if (c.description.matches(pattern)) return c;
    }
    return std::nullopt;
}

std::unique_ptr<AUAudioUnit>
AudioUnitRegistry::instantiate(const AudioComponentDescription& pattern, std::string* error) const {
    // find has released the mutex by the time it returns, and the result is a copy. Calling the
    // factory under the lock would deadlock if it used the registry, as the mutex is not
    // recursive.
    const auto component = find(pattern);
    if (!component) {
        setError(error, "no audio unit matches " + describe(pattern));
        return nullptr;
    }
    try {
        // The factory gets the registered description, not the pattern: a search with only the
        // type set still passes it the full subtype and maker.
        auto unit = component->factory(component->description);
        if (!unit)
            setError(error, "the audio unit \"" + component->name + "\" could not be created");
        return unit;
    } catch (const std::exception& e) {
        setError(error, "the audio unit \"" + component->name + "\" failed: " + e.what());
    } catch (...) {
        setError(error, "the audio unit \"" + component->name + "\" failed");
    }
    return nullptr;
}

bool AudioUnitRegistry::registerPrincipalClass(const AudioComponentDescription& description,
                                               PrincipalClassFactory factory) {
    if (description.componentType == 0 || description.componentSubType == 0 ||
        description.componentManufacturer == 0 || !factory) {
        return false;
    }
    std::lock_guard lock(mutex_);
    // Only principal classes are compared, so an extension can register the same description here
    // and as a component.
    const bool known =
        std::any_of(principalClasses_.begin(), principalClasses_.end(),
                    [&](const auto& entry) { return sameComponent(entry.first, description); });
    if (known) return false;
    principalClasses_.emplace_back(description, std::move(factory));
    return true;
}

std::shared_ptr<AUAudioUnitFactory>
AudioUnitRegistry::makePrincipalClass(const AudioComponentDescription& pattern,
                                      std::string* error) const {
    PrincipalClassFactory factory;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [description, make] : principalClasses_) {
            if (description.matches(pattern)) {
                // Copied so that it can be called after the lock ends. It stays empty when nothing
                // matched, which is what the test below relies on.
                factory = make;
                break;
            }
        }
    }
    if (!factory) {
        setError(error, "no extension matches " + describe(pattern));
        return nullptr;
    }
    try {
        auto made = factory();
        if (!made) setError(error, "the extension " + describe(pattern) + " could not be made");
        return made;
    } catch (const std::exception& e) {
        setError(error, "the extension " + describe(pattern) + " failed: " + e.what());
    } catch (...) {
        setError(error, "the extension " + describe(pattern) + " failed");
    }
    return nullptr;
}

bool AudioUnitRegistry::loadLibrary(const std::string& path, std::string* error) {
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call. RTLD_LOCAL keeps the
    // library's symbols from resolving references in libraries loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Read once into a variable, because dlerror clears its message when called.
        const char* reason = dlerror();
        setError(error, reason != nullptr ? reason : "cannot load " + path);
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        // dlopen returns the same handle for a library that is already loaded, so comparing
        // handles also catches a second path to the same file.
        if (std::find(libraries_.begin(), libraries_.end(), handle) != libraries_.end()) {
            dlclose(handle); // drops the reference this call added
            return true;
        }
    }
    void* symbol = dlsym(handle, kAudioUnitRegistrationSymbol);
    if (symbol == nullptr) {
        setError(error, path + " has no " + kAudioUnitRegistrationSymbol + " entry point");
        dlclose(handle);
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        libraries_.push_back(handle);
    }
    // Called outside the lock, since registering takes the same mutex. True means the entry point
    // was run; it reports nothing about registrations that were refused.
    reinterpret_cast<AudioUnitRegistrationFunction>(symbol)(*this);
    return true;
}
