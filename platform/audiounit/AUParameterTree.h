#pragma once

#include "audiounit/AUParameter.h"
#include "audiounit/AUParameterGroup.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// A host's view of value changes: called on the thread that set the value.
using AUParameterObserver = std::function<void(AUParameterAddress address, AUValue value)>;

// The root of a unit's parameters. Its shape is fixed at creation; values
// change through the parameters. Lookups may run on any thread.
class AUParameterTree final : public AUParameterGroup {
public:
    explicit AUParameterTree(std::vector<std::unique_ptr<AUParameterNode>> children);

    AUParameterTree* asTree() noexcept override { return this; }

    // The platform's way of building a tree, for code written against it.
    static std::unique_ptr<AUParameter>
    createParameter(std::string identifier, std::string displayName, AUParameterAddress address,
                    AUValue minValue, AUValue maxValue, AudioUnitParameterUnit unit,
                    AudioUnitParameterOptions flags, std::vector<std::string> valueStrings = {});
    static std::unique_ptr<AUParameterGroup>
    createGroup(std::string identifier, std::string displayName,
                std::vector<std::unique_ptr<AUParameterNode>> children);
    static std::shared_ptr<AUParameterTree>
    createTree(std::vector<std::unique_ptr<AUParameterNode>> children);

    // Null when no parameter has that address (with duplicates: the first in
    // display order).
    AUParameter* parameterWithAddress(AUParameterAddress address) const noexcept;
    // The node at a key path such as "stereo.autoPan" or "volume"; null when none.
    AUParameterNode* nodeWithKeyPath(std::string_view keyPath) const;
    // The first parameter in display order with this identifier; null when none.
    AUParameter* parameterWithIdentifier(std::string_view identifier) const noexcept;
    // Every parameter, depth first in display order.
    const std::vector<AUParameter*>& allParameters() const noexcept { return parameters_; }

    // Host observers. Any thread; an observer may be removed from any thread
    // but may still be running on another one while it is removed.
    AUParameterObserverToken tokenByAddingParameterObserver(AUParameterObserver observer);
    void removeParameterObserver(AUParameterObserverToken token);

private:
    friend class AUParameter;
    void notifyObservers(AUParameter& parameter, AUValue value,
                         AUParameterObserverToken originator);

    std::vector<AUParameter*> parameters_;
    std::unordered_map<AUParameterAddress, AUParameter*> byAddress_;

    std::mutex observersMutex_;
    AUParameterObserverToken nextToken_ = 1;
    std::vector<std::pair<AUParameterObserverToken, std::shared_ptr<const AUParameterObserver>>>
        observers_;
};
