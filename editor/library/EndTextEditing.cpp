#include "EndTextEditing.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct Edit {
    std::uint64_t id;
    std::int64_t windowOrder;
    std::function<void()> commit;
};

std::vector<Edit>& editsInProgress() {
    static std::vector<Edit> edits; // main thread only
    return edits;
}

std::uint64_t nextId = 0;

void removeEdit(std::uint64_t id) {
    std::erase_if(editsInProgress(), [id](const Edit& e) { return e.id == id; });
}

} // namespace

void endTextEditing() {
    // A commit may start or end other edits: take the list as it stands.
    std::vector<Edit> edits = std::exchange(editsInProgress(), {});
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit& a, const Edit& b) { return a.windowOrder < b.windowOrder; });
    for (Edit& edit : edits) {
        if (edit.commit) edit.commit();
    }
}

TextEditingRegistration::TextEditingRegistration(std::int64_t windowOrder,
                                                 std::function<void()> commit)
    : id_(++nextId) {
    editsInProgress().push_back({id_, windowOrder, std::move(commit)});
}

TextEditingRegistration::~TextEditingRegistration() {
    reset();
}

TextEditingRegistration::TextEditingRegistration(TextEditingRegistration&& other) noexcept
    : id_(std::exchange(other.id_, 0)) {}

TextEditingRegistration&
TextEditingRegistration::operator=(TextEditingRegistration&& other) noexcept {
    if (this != &other) {
        reset();
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void TextEditingRegistration::reset() {
    if (id_ != 0) removeEdit(std::exchange(id_, 0));
}

bool TextEditingRegistration::active() const noexcept {
    return id_ != 0 && std::any_of(editsInProgress().begin(), editsInProgress().end(),
                                   [this](const Edit& e) { return e.id == id_; });
}
