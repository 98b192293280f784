#pragma once

#include "ui/ViewController.h"

namespace ui {

// A view controller that puts one root view (what a declarative view draws)
// into the window layer. It has no automatic sizing: it sets no preferred or
// minimum size of its own, and reports the fitting size its owner asks for
// from `fittingSize`. Its view draws in the dark appearance on a backing
// layer coloured with the window background of that appearance. Main thread.
class HostingController : public ViewController {
public:
    struct Size {
        double width = 0;
        double height = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };
    // The root view's size for a proposed size (points); without a rule of
    // its own it takes the proposal.
    using Fitting = std::function<Size(Size proposed)>;

    explicit HostingController(View::Draw rootView, Fitting fitting = {});

    Size fittingSize(Size proposed) const;

protected:
    std::unique_ptr<View> loadView() override;

private:
    View::Draw rootView_;
    Fitting fitting_;
};

} // namespace ui
