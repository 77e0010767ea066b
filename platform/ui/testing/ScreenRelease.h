// ScreenRelease: what a closed screen leaves alive. Made while the screen shows, it
// remembers the screen, the screens it contains or presents and every view of their
// trees, weakly; once the screen is closed and the loop has had its turn, alive()
// names those still held by something (a cycle, a timer, an observer's block). A
// screen that leaves views alive grows the process with every visit, and what those
// views observe or draw slows everything after it.
//
//   ui::testing::ScreenRelease release(screen);  // while it shows
//   screen.reset();
//   nav->popViewController(false);
//   pump();
//   EXPECT_THAT(release.alive(), ::testing::IsEmpty());
//
// Test code only; main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace ui::testing {

class ScreenRelease {
public:
    explicit ScreenRelease(const std::shared_ptr<ViewController>& screen) { addScreen(screen); }

    // The class names of the screens and views still alive, each screen before its
    // views and a view before its subviews.
    std::vector<std::string> alive() const {
        std::vector<std::string> names;
        for (const auto& held : held_)
            if (!held.object.expired()) names.push_back(held.name);
        return names;
    }
    // How many screens and views were remembered.
    size_t remembered() const { return held_.size(); }

private:
    struct Held {
        std::weak_ptr<const void> object;
        std::string name;
    };

    void addScreen(const std::shared_ptr<ViewController>& screen) {
        if (!screen) return;
        held_.push_back({screen, screen->className()});
        if (screen->isViewLoaded()) addView(screen->view());
        for (const auto& child : screen->childViewControllers()) addScreen(child);
        addScreen(screen->presentedViewController());
    }
    void addView(const std::shared_ptr<View>& view) {
        held_.push_back({view, view->className()});
        for (const auto& subview : view->subviews()) addView(subview);
    }

    std::vector<Held> held_;
};

}  // namespace ui::testing
