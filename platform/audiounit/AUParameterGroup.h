#pragma once

#include "audiounit/AUParameterNode.h"

#include <memory>
#include <string>
#include <vector>

// A named group of parameters and further groups, in display order.
class AUParameterGroup : public AUParameterNode {
public:
    AUParameterGroup(std::string identifier, std::string displayName,
                     std::vector<std::unique_ptr<AUParameterNode>> children);

    AUParameterGroup* asGroup() noexcept override { return this; }
    virtual AUParameterTree* asTree() noexcept { return nullptr; }

    const std::vector<std::unique_ptr<AUParameterNode>>& children() const noexcept {
        return children_;
    }
    // Every parameter in and below this group, depth first in display order.
    std::vector<AUParameter*> allParameters() const;

private:
    std::vector<std::unique_ptr<AUParameterNode>> children_;
};
