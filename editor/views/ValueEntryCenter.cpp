/*
 * Pairs the key being typed with its owner: assigning the key drops the owner through a callback,
 * unless beginTyping has raised its flag.
 */
#include "ValueEntryCenter.h"

#include <utility>

ValueEntryCenter::ValueEntryCenter() {
    // Any assignment that does not come with an owner drops the old one.
    editing.setDidSet([this](const std::optional<std::string>&) {
        if (!settingOwner_) owner_.reset();
    });
}

ValueEntryCenter& ValueEntryCenter::shared() {
    static ValueEntryCenter* center = new ValueEntryCenter(); // never freed
    return *center;
}

void ValueEntryCenter::beginTyping(std::string key, EntryOwner owner) {
    owner_ = owner;
    settingOwner_ = true;
    editing = std::optional<std::string>(std::move(key));
    settingOwner_ = false;
}

void ValueEntryCenter::endTyping() {
    editing = std::nullopt;
}

bool ValueEntryCenter::types(const std::string& key, ui::WindowId window, std::uint64_t scope,
                             std::uint64_t number) const {
    if (!editing.get() || *editing.get() != key) return false;
    if (!owner_) return true;
    if (owner_->window != window) return false;
    // With number 0 the scope decides: an owner of scope 7 accepts each number with the key in its
    // window under scope 7.
    return owner_->number != 0 ? owner_->number == number : owner_->scope == scope;
}
