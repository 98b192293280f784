#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace foundation {

// Ends a subscription when destroyed (or on `cancel`). Main thread.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ~Subscription() { cancel(); }
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    void cancel() {
        if (auto c = std::exchange(cancel_, {})) c();
    }
    bool active() const noexcept { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

// A published value of a model: views and other objects subscribe to its new
// values, and its owner may install an after-set observer that is given the
// old value. Every assignment notifies, also one of an equal value, as the
// models rely on. `generation` counts assignments, so that a view that reads
// its model every frame can tell cheaply whether anything changed.
//
// Main thread only: subscribers run synchronously on the assigning thread.
template <typename T>
class Published {
public:
    using DidSet = std::function<void(const T& oldValue)>;
    using Subscriber = std::function<void(const T& newValue)>;

    Published() : value_() {}
    explicit Published(T initial, DidSet didSet = {})
        : value_(std::move(initial)), didSet_(std::move(didSet)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const noexcept { return value_; }
    const T& operator*() const noexcept { return value_; }
    const T* operator->() const noexcept { return &value_; }
    operator const T&() const noexcept { return value_; }
    std::uint64_t generation() const noexcept { return generation_; }

    // Stores `value`, runs the after-set observer with the old value, then
    // every subscriber (in the order they subscribed) with the new value.
    void set(T value) {
        T old = std::exchange(value_, std::move(value));
        ++generation_;
        if (didSet_) didSet_(old);
        // A subscriber may subscribe or cancel others: call a snapshot, and
        // skip the ones cancelled meanwhile.
        auto snapshot = subscribers_->entries;
        for (const auto& entry : snapshot) {
            if (subscribers_->contains(entry.id)) entry.subscriber(value_);
        }
    }
    Published& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    void setDidSet(DidSet didSet) { didSet_ = std::move(didSet); }

    // The subscription ends when the returned token is destroyed, or when
    // this value is destroyed first.
    [[nodiscard]] Subscription subscribe(Subscriber subscriber) {
        const std::uint64_t id = ++subscribers_->nextId;
        subscribers_->entries.push_back({id, std::move(subscriber)});
        std::weak_ptr<List> list = subscribers_;
        return Subscription([list, id] {
            if (auto l = list.lock()) l->remove(id);
        });
    }
    std::size_t subscriberCount() const noexcept { return subscribers_->entries.size(); }

private:
    struct Entry {
        std::uint64_t id;
        Subscriber subscriber;
    };
    struct List {
        std::vector<Entry> entries;
        std::uint64_t nextId = 0;
        bool contains(std::uint64_t id) const {
            for (const auto& e : entries)
                if (e.id == id) return true;
            return false;
        }
        void remove(std::uint64_t id) {
            std::erase_if(entries, [id](const Entry& e) { return e.id == id; });
        }
    };

    T value_;
    DidSet didSet_;
    std::uint64_t generation_ = 0;
    std::shared_ptr<List> subscribers_ = std::make_shared<List>();
};

} // namespace foundation
