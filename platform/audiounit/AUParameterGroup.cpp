/*
 * Links child nodes to their group as it takes ownership of them, and flattens a nest of groups by
 * recursion into one list of parameters.
 */
#include "audiounit/AUParameterGroup.h"

#include "audiounit/AUParameter.h"

#include <utility>

namespace {

void collect(const AUParameterGroup& group, std::vector<AUParameter*>& out) {
    for (const auto& child : group.children()) {
        if (AUParameter* parameter = child->asParameter()) {
            out.push_back(parameter);
        } else if (AUParameterGroup* inner = child->asGroup()) {
            collect(*inner, out);
        }
    }
}

} // namespace

AUParameterGroup::AUParameterGroup(std::string identifier, std::string displayName,
                                   std::vector<std::unique_ptr<AUParameterNode>> children)
    : AUParameterNode(std::move(identifier), std::move(displayName)),
      children_(std::move(children)) {
    // Nulls must go first: the loop below and collect() use each child without a check.
    std::erase(children_, nullptr);
    for (auto& child : children_)
        child->parent_ = this;
}

std::vector<AUParameter*> AUParameterGroup::allParameters() const {
    std::vector<AUParameter*> parameters;
    // The list holds plain pointers; the groups still own the nodes.
    collect(*this, parameters);
    return parameters;
}
