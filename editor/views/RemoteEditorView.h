#pragma once

#include <memory>

class PatchLibrary;
class RemoteModel;

// The editor window's view over one model and the process's patch library.
// It draws nothing yet: the headers, panels and sidebars come with the editor
// window. Main thread.
class RemoteEditorView {
public:
    RemoteEditorView(std::shared_ptr<RemoteModel> model, PatchLibrary& library);

    // Draws the view into the ImGui window being drawn.
    void draw();

    RemoteModel& model() const noexcept { return *model_; }
    PatchLibrary& library() const noexcept { return *library_; }

private:
    std::shared_ptr<RemoteModel> model_;
    PatchLibrary* library_;
};
