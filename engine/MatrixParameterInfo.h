#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One editable value of a patch: a patch parameter (kind 0) or one field of a
// modulation bus (kinds 1 source, 2 amount, 3 destination). Immutable.
class MatrixParameterInfo {
public:
    using Labels = std::optional<std::vector<std::string>>;

    MatrixParameterInfo(std::int64_t kind, std::int64_t number, std::int64_t byte,
                        std::string group, std::string name, std::int64_t min, std::int64_t max,
                        Labels labels)
        : kind_(kind), number_(number), byte_(byte), group_(std::move(group)),
          name_(std::move(name)), minValue_(min), maxValue_(max), labels_(std::move(labels)) {}

    std::int64_t kind() const { return kind_; }
    // Parameter number 0..98 for kind 0, bus index 0..9 otherwise.
    std::int64_t number() const { return number_; }
    // Patch byte holding the value, -1 where there is none.
    std::int64_t byte() const { return byte_; }
    const std::string& group() const { return group_; }
    const std::string& name() const { return name_; }
    std::int64_t minValue() const { return minValue_; }
    std::int64_t maxValue() const { return maxValue_; }
    // Names of the values minValue..maxValue, or none for plain numbers.
    const Labels& labels() const { return labels_; }

private:
    std::int64_t kind_;
    std::int64_t number_;
    std::int64_t byte_;
    std::string group_;
    std::string name_;
    std::int64_t minValue_;
    std::int64_t maxValue_;
    Labels labels_;
};
