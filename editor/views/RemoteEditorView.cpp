/*
 * Shares ownership of the model but only points at the library, which must outlive the view.
 */
#include "RemoteEditorView.h"

#include "model/PatchLibrary.h"
#include "model/RemoteModel.h"

RemoteEditorView::RemoteEditorView(std::shared_ptr<RemoteModel> model, PatchLibrary& library)
    : model_(std::move(model)), library_(&library) {}

void RemoteEditorView::draw() {}
