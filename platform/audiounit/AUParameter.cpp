/*
 * Gives a parameter its live value and its text. A set value goes into an atomic, then to the
 * implementor's observer, then to the host observers held by the tree; reading asks the
 * implementor's provider first and falls back to the atomic. Callbacks and the tree are found by
 * climbing the parent links on each call.
 */
#include "audiounit/AUParameter.h"

#include "audiounit/AUParameterTree.h"

#include <cmath>
#include <cstdio>
#include <utility>

AUParameter::AUParameter(std::string identifier, std::string displayName,
                         AUParameterAddress address, AUValue minValue, AUValue maxValue,
                         AudioUnitParameterUnit unit, AudioUnitParameterOptions flags,
                         std::vector<std::string> valueStrings)
    : AUParameterNode(std::move(identifier), std::move(displayName)), address_(address),
      minValue_(minValue), maxValue_(maxValue), unit_(unit), flags_(flags),
      valueStrings_(std::move(valueStrings)), value_(minValue) {}

AUValue AUParameter::value() const {
    if (const auto* provider = implementorValueProvider()) {
        return (*provider)(const_cast<AUParameter&>(*this));
    }
    return storedValue();
}

void AUParameter::setValue(AUValue value, AUParameterObserverToken originator) {
    // Stored first, so an observer that calls storedValue() gets this value or a later one.
    value_.store(value, std::memory_order_release);
    if (const auto* observer = implementorValueObserver()) (*observer)(*this, value);
    if (AUParameterTree* owner = tree()) owner->notifyObservers(*this, value, originator);
}

std::string AUParameter::stringFromValue(const AUValue* valueOrNull) const {
    if (const auto* callback = implementorStringFromValueCallback()) {
        return (*callback)(const_cast<AUParameter&>(*this), valueOrNull);
    }
    const AUValue v = valueOrNull != nullptr ? *valueOrNull : value();
    if (!valueStrings_.empty() && std::isfinite(v)) {
        // With a minimum of 1 and three strings, 2.4 gives round(1.4) = 1, the second string; 3.6
        // gives 3, past the end, and falls through to the number.
        const double index = std::round(static_cast<double>(v) - static_cast<double>(minValue_));
        if (index >= 0.0 && index < static_cast<double>(valueStrings_.size())) {
            return valueStrings_[static_cast<std::size_t>(index)];
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

AUParameterTree* AUParameter::tree() const noexcept {
    AUParameterGroup* group = parent();
    while (group != nullptr && group->parent() != nullptr)
        group = group->parent();
    // A topmost group that is no tree gives null, and setValue then skips the host observers.
    return group != nullptr ? group->asTree() : nullptr;
}
