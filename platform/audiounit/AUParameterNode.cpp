/*
 * Holds what parameters and groups share: names, a link to the enclosing group and the
 * implementor's callbacks. Key paths and callback lookups both follow the parent links upward, but
 * a key path stops short of the tree while a lookup includes it.
 */
#include "audiounit/AUParameterNode.h"

#include "audiounit/AUParameterGroup.h"

#include <utility>

AUParameterNode::AUParameterNode(std::string identifier, std::string displayName)
    : identifier_(std::move(identifier)), displayName_(std::move(displayName)) {}

AUParameterNode::~AUParameterNode() = default;

std::string AUParameterNode::keyPath() const {
    std::string path = identifier_;
    for (const AUParameterNode* node = parent_; node != nullptr; node = node->parent_) {
        if (node->isTree_) break; // the tree has no part in key paths
        // Climbing from the leaf puts each group in front: "autoPan" becomes "stereo.autoPan".
        path = node->identifier_ + "." + path;
    }
    return path;
}

void AUParameterNode::setImplementorValueObserver(AUImplementorValueObserver observer) {
    // An empty function uninstalls: lookups then pass over this node and go on to its parent.
    valueObserver_ = std::move(observer);
}

void AUParameterNode::setImplementorValueProvider(AUImplementorValueProvider provider) {
    valueProvider_ = std::move(provider);
}

void AUParameterNode::setImplementorStringFromValueCallback(
    AUImplementorStringFromValueCallback callback) {
    stringFromValue_ = std::move(callback);
}

const AUImplementorValueObserver* AUParameterNode::implementorValueObserver() const noexcept {
    // Starting at the node itself lets a parameter's own observer hide its group's. The pointer
    // refers into the node found, so a later set call there changes what it points to.
    for (const AUParameterNode* node = this; node != nullptr; node = node->parent_) {
        if (node->valueObserver_) return &node->valueObserver_;
    }
    return nullptr;
}

const AUImplementorValueProvider* AUParameterNode::implementorValueProvider() const noexcept {
    for (const AUParameterNode* node = this; node != nullptr; node = node->parent_) {
        if (node->valueProvider_) return &node->valueProvider_;
    }
    return nullptr;
}

const AUImplementorStringFromValueCallback*
AUParameterNode::implementorStringFromValueCallback() const noexcept {
    for (const AUParameterNode* node = this; node != nullptr; node = node->parent_) {
        if (node->stringFromValue_) return &node->stringFromValue_;
    }
    return nullptr;
}
