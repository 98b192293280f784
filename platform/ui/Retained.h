#pragma once

#include <cstdint>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace ui {

// State that a view keeps across frames, by id, for as long as the view is
// drawn: a slot that was not asked for during a frame is destroyed after that
// frame, so a state's destructor is the view's "disappeared" handler. Main
// thread; one store per window context.
class RetainedStore {
public:
    template <typename T>
    T& get(std::uint64_t id) {
        Slot& slot = slots_[id];
        if (!slot.object || slot.type != std::type_index(typeid(T))) {
            slot.object.reset(); // the old state's disappearance first
            slot.object = std::make_shared<T>();
            slot.type = std::type_index(typeid(T));
        }
        slot.frame = frame_;
        return *static_cast<T*>(slot.object.get());
    }

    // After a frame: drops the states the frame did not ask for.
    void endFrame() {
        std::unordered_map<std::uint64_t, Slot> gone;
        for (auto it = slots_.begin(); it != slots_.end();) {
            if (it->second.frame != frame_) {
                gone.insert(slots_.extract(it++));
            } else {
                ++it;
            }
        }
        ++frame_;
        gone.clear(); // destructors may use the store again
    }

    void clear() {
        auto gone = std::move(slots_);
        slots_.clear();
        gone.clear();
    }
    std::size_t size() const noexcept { return slots_.size(); }

private:
    struct Slot {
        std::shared_ptr<void> object;
        std::type_index type = std::type_index(typeid(void));
        std::uint64_t frame = 0;
    };
    std::unordered_map<std::uint64_t, Slot> slots_;
    std::uint64_t frame_ = 0;
};

} // namespace ui
