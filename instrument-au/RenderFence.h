#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

// Keeps work of the host's thread that rewrites the engine (a state restore, a
// reset) from overlapping a render call, without a lock on the render thread.
//
// The host's thread closes the fence and waits until the render call that may
// be running has left; render calls that start while the fence is closed do not
// touch the engine (they output silence). Both flags are sequentially
// consistent: of a close and an enter that race, at least one sees the other.
class RenderFence {
public:
    // Render thread, at the start of a render call. False while the fence is
    // closed: the call must leave the engine alone (and need not call leave).
    bool enter() noexcept {
        rendering_.store(true, std::memory_order_seq_cst);
        if (!closed_.load(std::memory_order_seq_cst)) return true;
        rendering_.store(false, std::memory_order_seq_cst);
        refused_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    // Render thread, at the end of a render call that entered.
    void leave() noexcept { rendering_.store(false, std::memory_order_seq_cst); }

    // Host's thread. Closes the fence and waits, at most `limit`, until no render
    // call is inside. True when none is: the engine is the caller's until open().
    // False when a render call did not leave in time; the fence stays closed
    // either way.
    bool close(std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
    // Host's thread. Lets render calls in again.
    void open() noexcept { closed_.store(false, std::memory_order_seq_cst); }

    // Any thread.
    bool isClosed() const noexcept { return closed_.load(std::memory_order_seq_cst); }
    // Any thread: render calls that met the fence closed since creation.
    std::uint64_t refusedCount() const noexcept { return refused_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> closed_{false};
    std::atomic<bool> rendering_{false};
    std::atomic<std::uint64_t> refused_{0};
};

// Closes a fence for a scope of the host's thread.
class RenderFenceGuard {
public:
    explicit RenderFenceGuard(RenderFence& fence) : fence_(fence), clear_(fence.close()) {}
    ~RenderFenceGuard() { fence_.open(); }
    RenderFenceGuard(const RenderFenceGuard&) = delete;
    RenderFenceGuard& operator=(const RenderFenceGuard&) = delete;

    // Whether the render thread is out: the engine may be changed.
    bool clear() const noexcept { return clear_; }

private:
    RenderFence& fence_;
    bool clear_;
};
