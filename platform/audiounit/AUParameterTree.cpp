/*
 * Makes a parameter tree searchable and carries value changes to host observers. Construction
 * flattens the finished nest of groups once into a list and an address index, which serve the
 * lookups by identifier and address, while key paths are walked through the groups. Nodes are
 * therefore built from the leaves up: parameters, then groups, then the tree. Observers sit in a
 * list under a mutex, and AUParameter::setValue reaches them through notifyObservers().
 */
#include "audiounit/AUParameterTree.h"

AUParameterTree::AUParameterTree(std::vector<std::unique_ptr<AUParameterNode>> children)
    : AUParameterGroup("", "", std::move(children)),
      parameters_(AUParameterGroup::allParameters()) {
    // Marks the root so that keyPath() stops before it; its empty identifier would otherwise put a
    // leading dot on each path.
    isTree_ = true;
    byAddress_.reserve(parameters_.size());
    for (AUParameter* parameter : parameters_)
        byAddress_.emplace(parameter->address(), parameter);
}

std::unique_ptr<AUParameter>
AUParameterTree::createParameter(std::string identifier, std::string displayName,
                                 AUParameterAddress address, AUValue minValue, AUValue maxValue,
                                 AudioUnitParameterUnit unit, AudioUnitParameterOptions flags,
                                 std::vector<std::string> valueStrings) {
    return std::make_unique<AUParameter>(std::move(identifier), std::move(displayName), address,
                                         minValue, maxValue, unit, flags, std::move(valueStrings));
}

std::unique_ptr<AUParameterGroup>
AUParameterTree::createGroup(std::string identifier, std::string displayName,
                             std::vector<std::unique_ptr<AUParameterNode>> children) {
    return std::make_unique<AUParameterGroup>(std::move(identifier), std::move(displayName),
                                              std::move(children));
}

std::shared_ptr<AUParameterTree>
AUParameterTree::createTree(std::vector<std::unique_ptr<AUParameterNode>> children) {
    return std::make_shared<AUParameterTree>(std::move(children));
}

AUParameter* AUParameterTree::parameterWithAddress(AUParameterAddress address) const noexcept {
    const auto it = byAddress_.find(address);
    return it == byAddress_.end() ? nullptr : it->second;
}

AUParameterNode* AUParameterTree::nodeWithKeyPath(std::string_view keyPath) const {
    const AUParameterGroup* group = this;
    AUParameterNode* node = nullptr;
    while (true) {
        const auto dot = keyPath.find('.');
        const std::string_view part = keyPath.substr(0, dot);
        // Reached with null when the previous part named a parameter but the path goes on: a
        // parameter has no children to search.
        if (group == nullptr) return nullptr;
        node = nullptr;
        for (const auto& child : group->children()) {
            if (child->identifier() == part) {
                node = child.get();
                break;
            }
        }
        // For "stereo.autoPan" the first round finds the group "stereo" and the second its child
        // "autoPan", returned because no dot is left.
        if (node == nullptr || dot == std::string_view::npos) return node;
        keyPath.remove_prefix(dot + 1);
        group = node->asGroup();
    }
}

AUParameter* AUParameterTree::parameterWithIdentifier(std::string_view identifier) const noexcept {
    // Identifiers may repeat in different groups; the first in display order wins.
    for (AUParameter* parameter : parameters_) {
        if (parameter->identifier() == identifier) return parameter;
    }
    return nullptr;
}

AUParameterObserverToken
AUParameterTree::tokenByAddingParameterObserver(AUParameterObserver observer) {
    std::lock_guard lock(observersMutex_);
    // Taken under the lock, so two threads adding at once get different tokens.
    const AUParameterObserverToken token = nextToken_++;
    observers_.emplace_back(token,
                            std::make_shared<const AUParameterObserver>(std::move(observer)));
    return token;
}

void AUParameterTree::removeParameterObserver(AUParameterObserverToken token) {
    std::lock_guard lock(observersMutex_);
    std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
}

void AUParameterTree::notifyObservers(AUParameter& parameter, AUValue value,
                                      AUParameterObserverToken originator) {
    // Shared copies are gathered under the lock and called after its release, so an observer may
    // add or remove observers, or set a parameter, without deadlock. One removed meanwhile stays
    // alive and can still get this call.
    std::vector<std::shared_ptr<const AUParameterObserver>> toCall;
    {
        std::lock_guard lock(observersMutex_);
        if (observers_.empty()) return;
        toCall.reserve(observers_.size());
        for (const auto& [token, observer] : observers_) {
            if (token != originator) toCall.push_back(observer);
        }
    }
    for (const auto& observer : toCall)
        (*observer)(parameter.address(), value);
}
