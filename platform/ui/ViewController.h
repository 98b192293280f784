#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

// The appearance a view draws in.
enum class Appearance { light, darkAqua };

// An RGBA colour, components 0..1.
struct Color {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 1;
    friend bool operator==(const Color&, const Color&) = default;
};

// The window background colour of the dark appearance.
inline constexpr Color kDarkWindowBackground{0.196f, 0.196f, 0.196f, 1};

// A node of a window's view tree: what it draws, its subviews, and whether its
// frame follows its superview's (the four edge constraints of a view that
// fills its superview). Views draw in the order of the tree, a view before its
// subviews. Main thread.
class View {
public:
    using Draw = std::function<void()>;

    explicit View(Draw draw = {});
    // Leaves its superview; its subviews lose theirs.
    ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    void setDraw(Draw draw) { draw_ = std::move(draw); }

    // Adds `view` as the last subview (leaving its former superview first).
    void addSubview(View& view);
    void removeFromSuperview();
    View* superview() const noexcept { return superview_; }
    const std::vector<View*>& subviews() const noexcept { return subviews_; }

    // Whether the frame comes from the old autoresizing mask (true at the
    // start) or from constraints.
    bool translatesAutoresizingMaskIntoConstraints = true;
    // The four edges pinned to the superview's.
    bool fillsSuperview = false;

    Appearance appearance = Appearance::light;
    // Drawn under the view's content when set (a backing layer's colour).
    bool wantsLayer = false;
    std::optional<Color> backgroundColor;

    // Draws the background, the content, then the subviews, into the ImGui
    // window being drawn.
    void draw() const;

private:
    Draw draw_;
    View* superview_ = nullptr;
    std::vector<View*> subviews_;
};

// Owns one view and takes part in a tree of view controllers. `loadView`
// makes the view on first use of `view()`, then `viewDidLoad` runs. Main
// thread.
class ViewController {
public:
    ViewController() = default;
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    View& view();
    bool isViewLoaded() const noexcept { return view_ != nullptr; }

    // Keeps `child` (shared with whoever made it) among the children.
    void addChildViewController(std::shared_ptr<ViewController> child);
    void removeFromParentViewController();
    ViewController* parentViewController() const noexcept { return parent_; }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const noexcept {
        return children_;
    }

    // The view is about to be shown (each time).
    virtual void viewWillAppear() {}

protected:
    virtual std::unique_ptr<View> loadView();
    virtual void viewDidLoad() {}

private:
    std::unique_ptr<View> view_;
    ViewController* parent_ = nullptr;
    std::vector<std::shared_ptr<ViewController>> children_;
};

} // namespace ui
