#pragma once

#include "foundation/Published.h"
#include "ui/Event.h"

#include <cstdint>
#include <optional>
#include <string>

// Who started typing a value: the window, the view scope of the control
// whose right-click started it (a slider and the number of its row share
// one), and the number that was clicked (0 when a control started it).
struct EntryOwner {
    ui::WindowId window = ui::kNoWindow;
    std::uint64_t scope = 0;
    std::uint64_t number = 0;
};

// Which number is being typed, for the whole process. Main thread.
//
// Besides the entry key the centre records who started typing, so that of
// two numbers with the same key (a parameter's panel number and its
// performance knob) only the one that was asked types; the other stays in
// display mode. A key set without an owner (an assignment to `editing`)
// lets every number with that key type.
class ValueEntryCenter {
public:
    ValueEntryCenter();
    static ValueEntryCenter& shared();

    // The entry key of the number being typed; none while nothing is typed.
    foundation::Published<std::optional<std::string>> editing;
    const std::optional<EntryOwner>& owner() const noexcept { return owner_; }

    void beginTyping(std::string key, EntryOwner owner);
    void endTyping();

    // Whether the number `number` with `key`, drawn in `window` within the
    // view scope `scope`, is the one being typed.
    bool types(const std::string& key, ui::WindowId window, std::uint64_t scope,
               std::uint64_t number) const;

private:
    std::optional<EntryOwner> owner_;
    bool settingOwner_ = false;
};
