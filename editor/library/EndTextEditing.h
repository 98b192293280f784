#pragma once

#include <cstdint>
#include <functional>

// Text fields that are being edited join the process's list of edits in
// progress; `endTextEditing` makes each of them stop editing and deliver its
// text, so that a name or number still being typed is committed before the
// patch under it changes. Main thread only.

class TextEditingRegistration;

// Ends every text edit in progress: each field commits its text and loses the
// keyboard focus, in the order of the windows (then of the fields within a
// window) that registered them. With nothing being edited it does nothing.
void endTextEditing();

// While a field edits text it holds one of these. `commit` delivers the text
// and ends the field's editing; it runs at most once, from `endTextEditing`.
// `windowOrder` sorts fields of several windows: lower first.
class TextEditingRegistration {
public:
    TextEditingRegistration() = default;
    TextEditingRegistration(std::int64_t windowOrder, std::function<void()> commit);
    ~TextEditingRegistration();
    TextEditingRegistration(TextEditingRegistration&& other) noexcept;
    TextEditingRegistration& operator=(TextEditingRegistration&& other) noexcept;
    TextEditingRegistration(const TextEditingRegistration&) = delete;
    TextEditingRegistration& operator=(const TextEditingRegistration&) = delete;

    // Leaves the list without committing (the field ended editing itself).
    void reset();
    // True until the edit was committed by `endTextEditing` or reset.
    bool active() const noexcept;

private:
    std::uint64_t id_ = 0;
};
