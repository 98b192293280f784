#pragma once

#include "audiounit/AudioUnitTypes.h"

#include <functional>
#include <string>

class AUParameter;
class AUParameterGroup;
class AUParameterTree;

// The implementor's side of a parameter tree. The observer learns every value
// set on a parameter, on the thread that set it, before setValue returns; the
// provider answers value(); the string callback turns the given value (or the
// current one, for null) into text.
using AUImplementorValueObserver = std::function<void(AUParameter& parameter, AUValue value)>;
using AUImplementorValueProvider = std::function<AUValue(AUParameter& parameter)>;
using AUImplementorStringFromValueCallback =
    std::function<std::string(AUParameter& parameter, const AUValue* valueOrNull)>;

// A parameter or a group of a parameter tree. A node belongs to the group it
// was created into and lives as long as its tree.
class AUParameterNode {
public:
    virtual ~AUParameterNode();
    AUParameterNode(const AUParameterNode&) = delete;
    AUParameterNode& operator=(const AUParameterNode&) = delete;

    const std::string& identifier() const noexcept { return identifier_; }
    const std::string& displayName() const noexcept { return displayName_; }
    // The identifiers of the enclosing groups and of this node joined by "."
    // ("stereo.autoPan"); the tree itself contributes nothing.
    std::string keyPath() const;
    AUParameterGroup* parent() const noexcept { return parent_; }

    virtual AUParameter* asParameter() noexcept { return nullptr; }
    virtual AUParameterGroup* asGroup() noexcept { return nullptr; }

    // The implementor's callbacks. A parameter uses the nearest one installed
    // on itself or on an enclosing group or the tree. Install them before the
    // tree is shared with other threads; they are read without a lock.
    void setImplementorValueObserver(AUImplementorValueObserver observer);
    void setImplementorValueProvider(AUImplementorValueProvider provider);
    void setImplementorStringFromValueCallback(AUImplementorStringFromValueCallback callback);

    // The callbacks in force here (null when none is installed up to the tree).
    const AUImplementorValueObserver* implementorValueObserver() const noexcept;
    const AUImplementorValueProvider* implementorValueProvider() const noexcept;
    const AUImplementorStringFromValueCallback* implementorStringFromValueCallback() const noexcept;

protected:
    AUParameterNode(std::string identifier, std::string displayName);

private:
    friend class AUParameterGroup;
    friend class AUParameterTree;

    std::string identifier_;
    std::string displayName_;
    AUParameterGroup* parent_ = nullptr;
    bool isTree_ = false;
    AUImplementorValueObserver valueObserver_;
    AUImplementorValueProvider valueProvider_;
    AUImplementorStringFromValueCallback stringFromValue_;
};
