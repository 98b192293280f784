/*
 * Wraps a draw callback in a dark `View` with a coloured layer, and answers size queries through
 * an optional rule, handing the proposal back when there is none.
 */
#include "ui/HostingController.h"

namespace ui {

HostingController::HostingController(View::Draw rootView, Fitting fitting)
    : rootView_(std::move(rootView)), fitting_(std::move(fitting)) {}

HostingController::Size HostingController::fittingSize(Size proposed) const {
    return fitting_ ? fitting_(proposed) : proposed;
}

std::unique_ptr<View> HostingController::loadView() {
    auto view = std::make_unique<View>(rootView_);
    view->appearance = Appearance::darkAqua;
    view->wantsLayer = true;
    view->backgroundColor = kDarkWindowBackground;
    return view;
}

} // namespace ui
