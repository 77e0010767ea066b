/*
 * Finds views in the shown windows, judges whether they can be seen, and plays touches and text at
 * them. Lookups and new touches start from windows(), which lays the windows out and lists them
 * top-most first, so matching and hit testing work on placed views. A gesture turns its view into
 * a window point, picks the window that takes that point, and sends it began, moved and ended
 * under one fresh touch id per finger, with pass() letting time run in between. The sight checks
 * instead collect the rects drawn over a view and probe for a point that none of them covers.
 */
#include "platform/ui/TestDriver.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Text.h"
#include "platform/ui/Control.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

// Parents come before their subviews and siblings keep their order, which decides what counts as
// the first match. The subview list is copied, so `fn` may change the tree without upsetting the
// loop.
void walk(View& v, const std::function<void(View&)>& fn) {
    fn(v);
    for (auto& sub : std::vector(v.subviews())) walk(*sub, fn);
}

// Moves the manual clock (firing what falls due); without one, only runs due work.
// Time for a gesture: the manual clock moves; on the real clock (a headless tour) the
// loop runs for that long, so a long press is really held.
void pass(double seconds) {
    // On the real clock the predicate is never true, so only the time limit ends the loop.
    if (base::manualClock())
        base::RunLoop::main().advance(seconds);
    else
        base::RunLoop::main().runUntil([] { return false; }, seconds);
}

}  // namespace

// A window given at construction is listed even when it is hidden; isVisible() then rejects the
// views in it, because its climb ends at the window.
std::vector<Window*> TestDriver::windows() const {
    std::vector<Window*> shown;
    if (window_) {
        shown.push_back(window_);
    } else {
        // A copy is reversed, since sight() relies on Window::windows() itself running from bottom
        // to top.
        auto all = Window::windows();
        std::reverse(all.begin(), all.end());  // top-most first
        for (Window* w : all)
            if (!w->isHidden()) shown.push_back(w);
    }
    // What a person finds or touches is the screen as laid out: rows and tabs
    // that a layout pass has yet to place are not there before it.
    for (Window* w : shown) w->layoutIfNeeded();
    return shown;
}

// Each level is tested on its own and the alphas are not multiplied: a view at 0.05 inside a
// parent at 0.05 still counts as visible. Null and detached views do not, so callers can use this
// as their null check.
bool TestDriver::isVisible(const View* view) {
    if (!view || !view->window()) return false;
    // As drawn: a layer animation's opacity counts over the model's.
    for (const View* v = view; v; v = v->superview())
        if (v->isHidden() || v->presentationAlpha() < 0.01) return false;
    return true;
}

// Results run window by window from the top, parents before children. Visibility is tested first,
// so `match` is never called on a hidden view.
std::vector<View*> TestDriver::findAll(const std::function<bool(View&)>& match) const {
    std::vector<View*> out;
    for (Window* w : windows())
        walk(*w, [&](View& v) {
            if (isVisible(&v) && match(v)) out.push_back(&v);
        });
    return out;
}

// The whole search runs before the first result is taken, so `match` is called for every visible
// view, even after a hit.
View* TestDriver::find(const std::function<bool(View&)>& match) const {
    auto all = findAll(match);
    return all.empty() ? nullptr : all.front();
}

View* TestDriver::findByText(std::string_view text) const {
    return find([&](View& v) { return v.visibleText() == text; });
}

View* TestDriver::findByTextContaining(std::string_view part) const {
    return find([&](View& v) {
        std::string t = v.visibleText();
        // An empty `part` is found in any string, so without the empty check it would also match
        // views that show no text.
        return !t.empty() && t.find(part) != std::string::npos;
    });
}

std::vector<View*> TestDriver::findAllByText(std::string_view text) const {
    return findAll([&](View& v) { return v.visibleText() == text; });
}

View* TestDriver::findByTag(int tag) const {
    return find([&](View& v) { return v.tag() == tag; });
}

// The index counts through all shown windows in findAll() order, not among siblings as in a path.
View* TestDriver::findByClass(std::string_view className, size_t index) const {
    auto all = findAllByClass(className);
    return index < all.size() ? all[index] : nullptr;
}

std::vector<View*> TestDriver::findAllByClass(std::string_view className) const {
    return findAll([&](View& v) { return v.className() == className; });
}

// Only the front window is searched, and the path does not name it: an empty path returns the
// window itself. Visibility is not checked on the way down, unlike in the other finders.
View* TestDriver::findByPath(std::string_view path) const {
    auto ws = windows();
    if (ws.empty()) return nullptr;
    View* at = ws.front();
    size_t pos = 0;
    while (at && pos < path.size()) {
        // For "View/Button[1]" the first round finds the slash at 4, takes "View" and moves `pos`
        // to 5; the second finds no slash, takes "Button[1]" and sets `pos` to the length, 14,
        // which ends the loop.
        size_t slash = path.find('/', pos);
        std::string_view seg = path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
        pos = slash == std::string_view::npos ? path.size() : slash + 1;
        // Leading, trailing and doubled slashes are ignored, so "/View//Button" reads as
        // "View/Button".
        if (seg.empty()) continue;
        std::string_view name = seg;
        size_t index = 0;
        if (size_t br = seg.find('['); br != std::string_view::npos) {
            name = seg.substr(0, br);
            // Parsing stops at the bracket, so "2]" gives 2, and text that is not a number gives
            // 0, the first sibling. The copy supplies the terminating null that a string_view
            // lacks.
            index = std::strtoul(std::string(seg.substr(br + 1)).c_str(), nullptr, 10);
        }
        View* next = nullptr;
        size_t seen = 0;
        for (auto& sub : at->subviews()) {
            if (sub->className() != name) continue;
            // Only siblings of the wanted class reach this count. If they run out before `index`,
            // `next` stays null, which ends the walk with null.
            if (seen++ == index) {
                next = sub.get();
                break;
            }
        }
        at = next;
    }
    return at;
}

// Climbs from the view and stops below the root, which has no superview, so the window is left out
// just as findByPath() expects. The third Label among its siblings becomes "Label[2]" and the
// first plain "Label". Null gives an empty string.
std::string TestDriver::pathOf(const View* view) const {
    std::vector<std::string> parts;
    for (const View* v = view; v && v->superview(); v = v->superview()) {
        size_t index = 0;
        for (auto& sib : v->superview()->subviews()) {
            if (sib.get() == v) break;
            if (sib->className() == v->className()) ++index;
        }
        parts.push_back(v->className() + (index ? "[" + std::to_string(index) + "]" : ""));
    }
    // The parts were gathered from the leaf up, so they are joined in reverse.
    std::string out;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) out += (out.empty() ? "" : "/") + *it;
    return out;
}

// Only the window's bounds trim the rect, not clipping ancestors. In a 568-high window, a view
// from y 400 to 800 is trimmed to 400..568 and gives y 484. A view wholly outside keeps its
// untrimmed centre. `view` must not be null.
gfx::Point TestDriver::visibleCenter(const View* view) {
    gfx::Rect r = view->convertRectToView(view->bounds(), nullptr);
    if (Window* w = view->window()) {
        gfx::Rect clipped = r.intersection(w->bounds());
        if (!clipped.isEmpty()) r = clipped;
    }
    return r.center();
}

// A window with nothing to hit at `p` lets the search fall through to the next one down.
Window* TestDriver::windowFor(gfx::Point p) const {
    for (Window* w : windows())
        if (w->viewAtPoint(p)) return w;
    return nullptr;
}

// ---- seeing -------------------------------------------------------------------------

namespace {

// A rect of the view in its window, cut by every clipping ancestor; `clipper` is set
// to the ancestor that left nothing of it.
gfx::Rect clippedRect(const View& view, const gfx::Rect& rectInView, const View** clipper) {
    // All rects are brought into window coordinates before they are intersected, since each
    // ancestor has its own.
    gfx::Rect r = view.convertRectToView(rectInView, nullptr);
    for (const View* a = view.superview(); a; a = a->superview()) {
        // An ancestor that does not clip lets its subviews draw outside it, so its bounds must not
        // cut the rect.
        if (!a->clipsToBounds()) continue;
        r = r.intersection(a->convertRectToView(a->bounds(), nullptr));
        if (r.isEmpty()) {
            if (clipper) *clipper = a;
            return {};
        }
    }
    return r;
}

// Whether the view hides what lies below it where it is drawn.
bool coversBelow(const View& v) {
    if (!TestDriver::isVisible(&v)) return false;
    // Being marked opaque is enough whatever the background; otherwise the background must be
    // nearly solid. A view with a background at alpha 0.5 hides nothing.
    if (!v.isOpaque() && v.backgroundColor().alpha() < 0.99) return false;
    for (const View* a = &v; a; a = a->superview())
        if (a->presentationAlpha() < 0.99) return false;
    return true;
}

// Covers are kept in drawing order, so the last one that contains a point is the top-most there.
struct Cover {
    const View* view;  // null: the keyboard
    gfx::Rect rect;    // in the judged view's window
};

std::string nameOf(const View* v) {
    if (!v) return "the keyboard";
    std::string name = v->className();
    if (v->tag()) name += " (tag " + std::to_string(v->tag()) + ")";
    return name;
}

}  // namespace

// A null view gives the default Sight, whose kind is Absent.
TestDriver::Sight TestDriver::sight(View* view) const { return view ? sight(view, view->bounds()) : Sight{}; }

// The tests run in a fixed order and the first to fail names the reason: Hidden, OffScreen,
// Clipped, then Covered. All geometry is in the coordinates of the view's window. No layout is
// requested here, so frames are taken as they stand.
TestDriver::Sight TestDriver::sight(View* view, const gfx::Rect& rectInView) const {
    Sight s;
    s.view = view;
    if (!view) return s;
    if (!isVisible(view)) {
        s.kind = Sight::Kind::Hidden;
        return s;
    }
    Window* window = view->window();
    const gfx::Point origin = window->frame().origin;
    gfx::Rect inWindow = view->convertRectToView(rectInView, nullptr);
    // The screen is shifted into window coordinates: for a window at (0, 20), a 568-high screen
    // spans y -20 to 548.
    gfx::Rect screen = Screen::main().bounds().offsetBy(-origin.x, -origin.y);
    if (inWindow.intersection(window->bounds()).intersection(screen).isEmpty()) {
        s.kind = Sight::Kind::OffScreen;
        return s;
    }
    const View* clipper = nullptr;
    gfx::Rect r = clippedRect(*view, rectInView, &clipper);
    if (r.isEmpty()) {
        s.kind = Sight::Kind::Clipped;
        s.by = clipper;
        return s;
    }
    r = r.intersection(window->bounds()).intersection(screen);

    // What is drawn after the view: the rest of its window's tree (not its own
    // subviews), the keyboard over the key window, then the windows above.
    std::vector<Cover> covers;
    // With `afterView` set, nothing counts until the walk reaches the judged view. Its ancestors
    // and earlier siblings are visited before that and drawn beneath it, so they are never taken
    // for covers. For a window above, everything counts from the start.
    auto collect = [&](View& root, bool afterView) {
        bool passed = !afterView;
        std::function<void(View&)> visit = [&](View& v) {
            if (&v == view) {
                passed = true;
                return;
            }
            if (passed && coversBelow(v)) {
                // A cover hides only where it is drawn itself, so its own clipping ancestors cut
                // it too.
                gfx::Rect c = clippedRect(v, v.bounds(), nullptr);
                // Covers in another window are moved into the judged window's coordinates: with
                // that window at (0, 0) and the other at (0, 20), a cover at y 10 lands at y 30.
                if (Window* w = v.window(); w && w != window)
                    c = c.offsetBy(w->frame().origin.x - origin.x, w->frame().origin.y - origin.y);
                if (!c.isEmpty()) covers.push_back({&v, c});
            }
            for (auto& sub : std::vector(v.subviews())) visit(*sub);
        };
        visit(root);
    };
    collect(*window, true);
    // Sheets and alerts that stand above the keyboard are drawn after it.
    Keyboard& kb = Keyboard::shared();
    if (kb.isVisible() && window->isKeyWindow() && !window->isAboveKeyboard(*view)) {
        // The accessory above the keys is a view of the window, judged with the rest.
        gfx::Rect k = kb.frame().offsetBy(-origin.x, -origin.y);
        const Responder* first = Responder::currentFirstResponder();
        double accessory = first && first->inputAccessoryView() ? first->inputAccessoryView()->bounds().height() : 0;
        // The accessory's height is taken off the top: a keyboard frame at y 268, 300 high, with a
        // 44-high accessory covers from y 312 for 256.
        covers.push_back({nullptr, {k.minX(), k.minY() + accessory, k.width(), k.height() - accessory}});
    }
    bool above = false;
    // The list runs from bottom to top, so only windows after the judged one can cover it.
    for (Window* w : Window::windows()) {
        if (w == window) {
            above = true;
            continue;
        }
        if (above && !w->isHidden()) collect(*w, false);
    }

    // A few points across the visible part, its centre first: the view is seen when
    // one of them is not under a cover.
    const Cover* centreCover = nullptr;
    // Up to fifteen points are tried. For a part at (20, 100) sized 100 x 40 the first is (70,
    // 120) and the next (30, 120). An uncovered strip that lies between the points is not noticed,
    // so it counts as covered.
    for (double fy : {0.5, 0.2, 0.8})
        for (double fx : {0.5, 0.1, 0.3, 0.7, 0.9}) {
            gfx::Point p{r.minX() + r.width() * fx, r.minY() + r.height() * fy};
            const Cover* over = nullptr;
            for (const Cover& c : covers)
                if (c.rect.contains(p)) over = &c;
            if (!over) {
                s.kind = Sight::Kind::Seen;
                s.point = p;
                return s;
            }
            // The centre is tried first, so this is set on the first round and cannot be null once
            // the loops end without a seen point.
            if (!centreCover) centreCover = over;
        }
    s.kind = Sight::Kind::Covered;
    s.by = centreCover->view;
    return s;
}

// Views are walked without a visibility filter, so that text on a hidden view is reported as
// Hidden rather than Absent.
TestDriver::Sight TestDriver::sightOfText(std::string_view text) const {
    Sight first;
    for (Window* w : windows())
        walk(*w, [&](View& v) {
            // walk() cannot be stopped early, so once a seen match is held the remaining views
            // return at once.
            if (first.seen()) return;
            for (const View::ReadText& read : v.readTexts()) {
                const bool whole = read.shown == text;
                if (!whole && !(read.isCut() && read.whole == text)) continue;
                Sight s = sight(&v, read.rect);
                // A text seen only in part is not read whole.
                if (s.seen() && !whole) {
                    s.kind = Sight::Kind::Cut;
                    s.shown = read.shown;
                }
                // A seen match always wins. Otherwise Absent and Hidden give way to later results,
                // while other kinds stay: a hidden copy followed by a covered one and then a
                // clipped one reports Covered.
                if (s.seen() || first.kind == Sight::Kind::Absent || first.kind == Sight::Kind::Hidden) first = s;
                if (first.seen()) return;
            }
        });
    return first;
}

std::string TestDriver::Sight::describe(std::string_view text) const {
    std::string quoted = "\"" + std::string(text) + "\"";
    switch (kind) {
        case Kind::Seen:
            return quoted + " is seen";
        case Kind::Absent:
            return quoted + " did not appear";
        case Kind::Hidden:
            return quoted + " is on a hidden or transparent view";
        case Kind::OffScreen:
            return quoted + " lies off screen";
        case Kind::Clipped:
            return quoted + " is clipped by " + nameOf(by);
        case Kind::Covered:
            return quoted + " is covered by " + nameOf(by);
        case Kind::Cut:
            return quoted + " is cut to \"" + shown + "\"";
    }
    return quoted;
}

// Ids are never reused by one driver, so a finger held by touchDown() stays distinct from later
// taps.
int TestDriver::nextTouchId() { return ++touchId_; }

// True means that a window took the point, not that a control reacted to it.
bool TestDriver::tap(gfx::Point p) {
    Window* w = windowFor(p);
    if (!w) return false;
    int id = nextTouchId();
    w->touchBegan(id, p);
    w->touchEnded(id, p);
    return true;
}

bool TestDriver::tap(View* view) { return isVisible(view) && tap(view, visibleCenter(view)); }

// The hit test is made before any touch is sent, so a refused tap has no effect on the views.
bool TestDriver::tap(View* view, gfx::Point p) {
    if (!isVisible(view)) return false;
    Window* w = windowFor(p);
    if (!w || w != view->window()) return false;
    View* hit = w->viewAtPoint(p);
    // The touch must land in the view, or in a view that holds it (a label inside
    // a button or a cell). A control must take the touch itself.
    if (!hit) return false;
    bool inside = hit->isDescendantOfView(view);
    // A label that passes its touch to the enclosing cell counts as tapped. A control does not: if
    // a disabled button lets the touch through to the panel behind it, the tap is refused.
    bool holder = view->isDescendantOfView(hit) && !dynamic_cast<Control*>(view);
    if (!inside && !holder) return false;
    int id = nextTouchId();
    w->touchBegan(id, p);
    w->touchEnded(id, p);
    return true;
}

// Only the first match is tried; when nothing matches, the null view makes tap() return false.
bool TestDriver::tapText(std::string_view text) { return tap(findByText(text)); }

// The second tap repeats every check, because the first may have hidden, moved or covered the
// view. If it then fails, the first has still been delivered.
bool TestDriver::doubleTap(View* view) {
    if (!tap(view)) return false;
    pass(0.1);
    return tap(view);
}

bool TestDriver::longPress(View* view, double seconds, std::optional<gfx::Point> at) {
    const auto held = touchDown(view, at);
    if (!held) return false;
    pass(seconds);
    touchUp(*held);
    return true;
}

// Success means a window takes the point; the view under it is not compared with `view`, as tap()
// does.
std::optional<TestDriver::HeldTouch> TestDriver::touchDown(View* view, std::optional<gfx::Point> at) {
    if (!isVisible(view)) return std::nullopt;
    HeldTouch held;
    // The centre is worked out even when `at` is given, so the visibility test above must come
    // first to keep null out.
    held.point = at.value_or(visibleCenter(view));
    held.window = windowFor(held.point);
    if (!held.window) return std::nullopt;
    held.id = nextTouchId();
    held.window->touchBegan(held.id, held.point);
    return held;
}

// The window is held by a plain pointer, so it must still exist when the finger is lifted.
void TestDriver::touchUp(const HeldTouch& touch) {
    if (touch.window) touch.window->touchEnded(touch.id, touch.point);
}

// The window under `from` gets the whole gesture, even where the path leaves it.
bool TestDriver::drag(gfx::Point from, gfx::Point to, int steps, double seconds) {
    Window* w = windowFor(from);
    if (!w) return false;
    // At least one step is needed, as `steps` divides both time and distance below.
    steps = std::max(1, steps);
    int id = nextTouchId();
    w->touchBegan(id, from);
    for (int i = 1; i <= steps; ++i) {
        pass(seconds / steps);
        // With 10 steps from y 300 to 200, the moves go to 290, 280 and so on; the last lands
        // exactly on `to`.
        double f = double(i) / steps;
        w->touchMoved(id, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
    }
    w->touchEnded(id, to);
    return true;
}

// The finger moves against the offset: from a centre at y 284, a `dy` of 100 drags up to y 184.
bool TestDriver::scroll(View* view, double dx, double dy) {
    if (!isVisible(view)) return false;
    gfx::Point c = visibleCenter(view);
    return drag(c, {c.x - dx, c.y - dy});
}

bool TestDriver::swipe(View* view, Direction d, double distance) {
    if (!isVisible(view)) return false;
    gfx::Point c = visibleCenter(view);
    // The path is centred on the view: for 120 to the left around x 160, the finger goes from 220
    // to 100.
    double h = distance / 2;
    gfx::Point from = c, to = c;
    switch (d) {
        case Direction::Left:
            from.x += h;
            to.x -= h;
            break;
        case Direction::Right:
            from.x -= h;
            to.x += h;
            break;
        case Direction::Up:
            from.y += h;
            to.y -= h;
            break;
        case Direction::Down:
            from.y -= h;
            to.y += h;
            break;
    }
    return drag(from, to, 5, 0.1);
}

bool TestDriver::pinch(View* view, double scale) {
    if (!isVisible(view)) return false;
    return pinch(visibleCenter(view), scale);
}

// Both fingers go to the window under the centre, even if one of them starts outside it.
bool TestDriver::pinch(gfx::Point c, double scale) {
    Window* w = windowFor(c);
    if (!w) return false;
    int a = nextTouchId(), b = nextTouchId();
    w->touchBegan(a, {c.x - 50, c.y});
    w->touchBegan(b, {c.x + 50, c.y});
    const int steps = 5;
    for (int i = 1; i <= steps; ++i) {
        pass(0.02);
        // At scale 2 the half distance grows through 60, 70, 80, 90 and 100; at 0.5 it shrinks
        // from 45 to 25. The last value equals 50 * scale, where the fingers lift.
        double half = 50 * (1 + (scale - 1) * i / steps);
        w->touchMoved(a, {c.x - half, c.y});
        w->touchMoved(b, {c.x + half, c.y});
    }
    w->touchEnded(a, {c.x - 50 * scale, c.y});
    w->touchEnded(b, {c.x + 50 * scale, c.y});
    return true;
}

// On false, part of the text may already have been inserted. An empty text succeeds if a text
// input has focus.
bool TestDriver::type(std::string_view text) {
    Responder* r = Responder::currentFirstResponder();
    if (!r || !r->isTextInput()) return false;
    std::u16string u = base::Text::toUtf16(text);
    size_t at = 0;
    // Lengths are in UTF-16 units, so a surrogate pair is not split: "a😀b" gives 1, 2, 1, taken at
    // offsets 0, 1 and 3.
    for (size_t len : base::Text::clusterLengths(u)) {
        // The responder may change while typing (a return key that moves focus).
        Responder* now = Responder::currentFirstResponder();
        if (!now || !now->isTextInput()) return false;
        now->insertText(base::Text::toUtf8(std::u16string_view(u).substr(at, len)));
        at += len;
    }
    return true;
}

// Focus is first sought by a tap, as a person would; asking the view directly is the fallback when
// the tap does not bring it. A view that already has focus is not tapped again.
bool TestDriver::typeInto(View* view, std::string_view text) {
    if (!view) return false;
    if (!view->isFirstResponder()) {
        tap(view);
        if (!view->isFirstResponder() && !view->becomeFirstResponder()) return false;
    }
    return type(text);
}

// Unlike type(), this keeps the responder it started with for all deletions. A count of zero or
// less deletes nothing and still returns true.
bool TestDriver::deleteBackward(int times) {
    Responder* r = Responder::currentFirstResponder();
    if (!r || !r->isTextInput()) return false;
    for (int i = 0; i < times; ++i) r->deleteBackward();
    return true;
}

bool TestDriver::screenshot(const std::filesystem::path& path, double scale) const {
    auto ws = windows();
    if (ws.empty()) return false;
    // The bottom-most window is drawn first; windows above are composed over it.
    std::reverse(ws.begin(), ws.end());
    // The bottom-most window sets the picture's size, so parts of other windows beyond it are cut
    // off. 320 x 568 at scale 2 gives 640 x 1136 pixels.
    gfx::Rect b = ws.front()->bounds();
    int w = std::max(1, int(std::lround(b.width() * scale)));
    int h = std::max(1, int(std::lround(b.height() * scale)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    for (Window* win : ws) {
        Surface s = win->render(scale);
        gfx::Rect f = win->frame();
        // Each window is already rendered at `scale`, so only its position still has to be scaled.
        cairo_set_source_surface(cr, s.get(), f.minX() * scale, f.minY() * scale);
        cairo_paint(cr);
    }
    cairo_destroy(cr);
    // Cairo carries earlier surface errors along, so a surface that could not be created also
    // fails here.
    bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

// Hidden views are listed and marked, not skipped, which helps to explain why a finder missed one.
// Frames are relative to the superview.
std::string TestDriver::dump() const {
    std::ostringstream out;
    std::function<void(const View&, int)> rec = [&](const View& v, int depth) {
        gfx::Rect f = v.frame();
        out << std::string(depth * 2, ' ') << v.className() << " (" << f.minX() << "," << f.minY() << " " << f.width()
            << "x" << f.height() << ")";
        if (v.tag()) out << " tag=" << v.tag();
        if (v.isHidden()) out << " hidden";
        if (std::string t = v.visibleText(); !t.empty()) out << " \"" << t << "\"";
        out << "\n";
        for (auto& sub : v.subviews()) rec(*sub, depth + 1);
    };
    for (Window* w : windows()) rec(*w, 0);
    return out.str();
}

void TestDriver::settle() const { base::RunLoop::main().runUntilIdle(); }

}  // namespace ui
