#pragma once

#include "ui/Event.h"

#include <functional>

// Text fields that are being edited join the process's list of edits in
// progress; `endTextEditing` makes each of them stop editing and deliver its
// text, so that a name or number still being typed is committed before the
// patch under it changes. Main thread only.

class TextEditingRegistration;

// Ends text editing in every window of the process, in the order of the
// window list: each field of the window that is being edited commits its
// text (in the order the fields began editing), and whatever text field of
// the window still holds the keyboard focus loses it. Other focused controls
// (a button being pressed) keep it. Fields of windows that are gone commit
// last. With nothing being edited it changes nothing.
void endTextEditing();

// While a field edits text it holds one of these. `commit` delivers the text
// and ends the field's editing; it runs at most once, from `endTextEditing`.
// `window` is the window the field is drawn in.
class TextEditingRegistration {
public:
    TextEditingRegistration() = default;
    TextEditingRegistration(ui::WindowId window, std::function<void()> commit);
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
