#include "EndTextEditing.h"

#include "ui/Context.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct Edit {
    std::uint64_t id;
    ui::WindowId window;
    std::function<void()> commit;
};

std::vector<Edit>& editsInProgress() {
    static std::vector<Edit> edits; // main thread only, in the order editing began
    return edits;
}

std::uint64_t nextId = 0;

void removeEdit(std::uint64_t id) {
    std::erase_if(editsInProgress(), [id](const Edit& e) { return e.id == id; });
}

void commitAll(std::vector<Edit>& edits, ui::WindowId window) {
    for (Edit& edit : edits) {
        if (edit.window != window || !edit.commit) continue;
        // A commit may start or end other edits: it runs once, from its own copy.
        auto commit = std::exchange(edit.commit, {});
        commit();
    }
}

} // namespace

void endTextEditing() {
    // The edits as they stand; fields that begin editing meanwhile stay.
    std::vector<Edit> edits = std::exchange(editsInProgress(), {});
    for (ui::Context* context : ui::Context::all()) {
        commitAll(edits, context->window());
        context->endTextInput();
    }
    // Fields of windows that are gone (or drawn outside any window).
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit& a, const Edit& b) { return a.window < b.window; });
    for (Edit& edit : edits) {
        if (auto commit = std::exchange(edit.commit, {})) commit();
    }
}

TextEditingRegistration::TextEditingRegistration(ui::WindowId window, std::function<void()> commit)
    : id_(++nextId) {
    editsInProgress().push_back({id_, window, std::move(commit)});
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
