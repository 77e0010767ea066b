// TestDriver: drives the view tree the way a person would, for tests and the
// headless tour: finds views (by the text they show, tag, class name or path),
// taps, long-presses, types, drags, scrolls, swipes and pinches through the same
// touch and text paths as real input, and takes screenshots.
//
// Touches go to the top-most visible window that takes them (or only to the window
// given at construction). Gestures that need time (long press, the pause between
// taps, drags) move time with RunLoop::main().advance, so tests install a
// base::ManualClock first; nothing here sleeps.
//
// Paths name views from the window down by class and index among siblings of that
// class: "View/TableView/TableViewCell[2]/Label[1]" ([0] may be left out).
//
// Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace ui {

class View;
class Window;

class TestDriver {
public:
    // `window` null: every window, top-most first.
    explicit TestDriver(Window* window = nullptr) : window_(window) {}

    // --- finding (visible views only: not hidden, not transparent, in a window) ---
    View* findByText(std::string_view text) const;
    View* findByTextContaining(std::string_view part) const;
    std::vector<View*> findAllByText(std::string_view text) const;
    View* findByTag(int tag) const;
    View* findByClass(std::string_view className, size_t index = 0) const;
    std::vector<View*> findAllByClass(std::string_view className) const;
    View* findByPath(std::string_view path) const;
    std::string pathOf(const View* view) const;
    View* find(const std::function<bool(View&)>& match) const;
    std::vector<View*> findAll(const std::function<bool(View&)>& match) const;
    template <typename T>
    T* findKind(size_t index = 0) const {
        auto all = findAll([](View& v) { return dynamic_cast<T*>(&v) != nullptr; });
        return index < all.size() ? dynamic_cast<T*>(all[index]) : nullptr;
    }
    // Not hidden (nor any ancestor), drawn alpha (a layer animation's opacity over the
    // model's) at least 0.01 all the way up, in a window.
    static bool isVisible(const View* view);

    // --- seeing (what a person looking at the screen could read) -------------------
    // A view (or a rect of it) is seen when it is visible, some part of it lies inside
    // its window and every clipping ancestor, and that part is not all covered by
    // something drawn above it: an opaque view later in drawing order (a bar, a
    // sheet, an overlay, another window) or the keyboard, which is drawn over its
    // window's views but under the sheets and alerts that stand above it. A view
    // covers what is below it when it and its ancestors are drawn fully opaque (a
    // layer animation's opacity counts) and it is marked opaque or has a solid
    // background colour.
    struct Sight {
        enum class Kind { Seen, Absent, Hidden, OffScreen, Clipped, Covered, Cut };
        Kind kind = Kind::Absent;
        View* view = nullptr;      // the view judged
        const View* by = nullptr;  // the clipping ancestor or the covering view (null: the keyboard)
        gfx::Point point;          // where it is seen, in its window (Seen only)
        std::string shown;         // Cut: what of the text can be read
        bool seen() const { return kind == Kind::Seen; }
        // "\"text\" is covered by NavigationBar (tag 905)", "... did not appear",
        // "\"刘洋老师\" is cut to \"刘洋…\"", ...
        std::string describe(std::string_view text) const;
    };
    Sight sight(View* view) const;
    Sight sight(View* view, const gfx::Rect& rectInView) const;
    // The first text read as exactly `text` (View::readTexts: a label cut with "…"
    // reads only as far as it shows, a web page by its paragraphs) that is seen; else
    // how the first one fails to be: Cut when a view holding the whole text shows
    // only part of it, Absent when none shows it.
    Sight sightOfText(std::string_view text) const;

    // --- touching (false when nothing took the touch, or the view is not hit) ---
    bool tap(gfx::Point windowPoint);
    // Taps the view's visible centre (or `at`, in its window); false when another
    // view would get the touch.
    bool tap(View* view);
    bool tap(View* view, gfx::Point at);
    bool tapText(std::string_view text);
    bool doubleTap(View* view);
    bool longPress(View* view, double seconds = 1.0, std::optional<gfx::Point> at = std::nullopt);
    // A finger put down on the view's visible centre and left there, for a hold that
    // spans other steps (hold to talk); touchUp lifts it where it was put down.
    struct HeldTouch {
        Window* window = nullptr;
        int id = 0;
        gfx::Point point;
    };
    std::optional<HeldTouch> touchDown(View* view, std::optional<gfx::Point> at = std::nullopt);
    void touchUp(const HeldTouch& touch);
    // A finger from `from` to `to` in `steps` moves over `seconds`.
    bool drag(gfx::Point from, gfx::Point to, int steps = 10, double seconds = 0.3);
    // Drags across the view's centre so its content moves by (dx, dy) (a scroll of
    // +dy shows content further down, as a finger moving up does).
    bool scroll(View* view, double dx, double dy);
    enum class Direction { Left, Right, Up, Down };
    bool swipe(View* view, Direction direction, double distance = 120);
    // Two fingers around the view's centre, from 100 points apart to 100 x scale.
    bool pinch(View* view, double scale);
    // The same around a point of the screen.
    bool pinch(gfx::Point windowPoint, double scale);

    // --- typing into the first responder ---------------------------------------
    // Each character (grapheme cluster) is inserted on its own, as keys would; "\n"
    // is the return key. False when no text input is first responder.
    bool type(std::string_view text);
    bool typeInto(View* view, std::string_view text);
    bool deleteBackward(int times = 1);

    // --- pictures and debugging ---------------------------------------------------
    bool screenshot(const std::filesystem::path& path, double scale = 2.0) const;
    // The tree under the window(s), one view per line: class, frame, text.
    std::string dump() const;

    // Runs the main loop's ready work (posted calls, due timers).
    void settle() const;

private:
    std::vector<Window*> windows() const;
    Window* windowFor(gfx::Point p) const;
    static gfx::Point visibleCenter(const View* view);
    int nextTouchId();
    Window* window_;
    int touchId_ = 100;
};

}  // namespace ui
