#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/Clock.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"

namespace ui {

Window* Window::keyWindow_ = nullptr;

namespace {

// Never destroyed: windows held by other process-wide objects (the application's
// delegate) go during static destruction and still take themselves off this list.
std::vector<Window*>& allWindows() {
    static auto* w = new std::vector<Window*>();
    return *w;
}
uint64_t windowCounter = 0;

// Taps closer than this in time and place count as one multi-tap.
constexpr double kMultiTapInterval = 0.35;
constexpr double kMultiTapDistance = 20;

}  // namespace

Window::Window(const gfx::Rect& frame) : View(frame) {
    order_ = ++windowCounter;
    allWindows().push_back(this);
}

Window::~Window() {
    // Touches still down when the window goes are dropped quietly: a recogniser
    // holds its touches and each touch its view, so one left behind would keep the
    // view and its recognisers alive for good.
    for (auto& [id, t] : touches_) {
        for (auto& g : t->recognizers_) {
            g->removeTouch(t.get());
            if (g->touches_.empty()) g->reset();
        }
        t->recognizers_.clear();
        t->view_.reset();
    }
    touches_.clear();
    auto& all = allWindows();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    if (keyWindow_ == this) keyWindow_ = nullptr;
}

void Window::makeKeyAndVisible() {
    setHidden(false);
    makeKeyWindow();
}

void Window::makeKeyWindow() { keyWindow_ = this; }

std::vector<Window*> Window::windows() {
    auto w = allWindows();
    std::stable_sort(w.begin(), w.end(), [](const Window* a, const Window* b) {
        if (a->windowLevel_ != b->windowLevel_) return a->windowLevel_ < b->windowLevel_;
        return a->order_ < b->order_;
    });
    return w;
}

void Window::layoutSubviews() {}

// ---- touches ----------------------------------------------------------------------

View* Window::viewAtPoint(gfx::Point p) {
    View* hit = hitTest(p);
    Keyboard& kb = Keyboard::shared();
    if (!kb.isVisible() || !isKeyWindow()) return hit;
    // Sheets and alerts lie over the keyboard and its accessory.
    const auto above = viewsAboveKeyboard();
    for (auto it = above.rbegin(); it != above.rend(); ++it)
        if (View* top = (*it)->hitTest((*it)->convertPointFromView(p, this))) return top;
    if (kb.frame().contains(p)) {
        // The keyboard covers the views below it; only its accessory takes touches.
        if (accessoryHost_ && hit && hit->isDescendantOfView(accessoryHost_.get())) return hit;
        return nullptr;
    }
    return hit;
}

bool Window::takesTouchAt(gfx::Point p) {
    Keyboard& kb = Keyboard::shared();
    return viewAtPoint(p) || (kb.isVisible() && isKeyWindow() && kb.keysFrame().contains(p));
}

void Window::touchBegan(int id, gfx::Point p) {
    if (touches_.count(id)) return;
    Keyboard& kb = Keyboard::shared();
    // A sheet or alert over the keys takes the touch first.
    View* hit = viewAtPoint(p);
    if (!hit && kb.isVisible() && isKeyWindow() && kb.keysFrame().contains(p)) {
        // A key types when the finger lifts on the key it went down on.
        keyTouch_ = {id, kb.keyAt(p)};
        return;
    }
    if (!hit) return;
    // A touch in a text input brings back the keys that a desktop's keyboard sent away.
    for (View* v = hit; v; v = v->superview())
        if (v->isTextInput() && v->canBecomeFirstResponder()) {
            kb.textInputTouched();
            break;
        }
    auto t = std::make_shared<Touch>();
    double now = base::clock().now();
    t->id_ = id;
    t->window_ = this;
    t->rawView_ = hit;
    t->view_ = hit->weak_from_this().lock();
    t->location_ = t->previous_ = p;
    t->timestamp_ = now;
    t->phase_ = Touch::Phase::Began;
    bool repeat = now - lastTapTime_ <= kMultiTapInterval &&
                  std::hypot(p.x - lastTapPoint_.x, p.y - lastTapPoint_.y) <= kMultiTapDistance;
    t->tapCount_ = repeat ? lastTapCount_ + 1 : 1;
    for (View* v = hit; v; v = v->superview()) {
        for (auto& g : v->gestureRecognizers()) {
            if (!g->isEnabled() || g->pending_) continue;
            auto s = g->state();
            if (s != GestureRecognizer::State::Possible && s != GestureRecognizer::State::Began &&
                s != GestureRecognizer::State::Changed)
                continue;
            if (auto d = g->delegate(); d && !d->shouldReceiveTouch(*g, *t)) continue;
            t->recognizers_.push_back(g);
        }
    }
    touches_[id] = t;
    deliver(Touch::Phase::Began, t);
}

void Window::touchMoved(int id, gfx::Point p) {
    auto it = touches_.find(id);
    if (it == touches_.end()) return;
    auto t = it->second;
    t->previous_ = t->location_;
    t->location_ = p;
    t->timestamp_ = base::clock().now();
    t->phase_ = Touch::Phase::Moved;
    deliver(Touch::Phase::Moved, t);
}

void Window::touchEnded(int id, gfx::Point p) {
    if (keyTouch_ && keyTouch_->first == id) {
        Keyboard& kb = Keyboard::shared();
        bool sameKey = !keyTouch_->second.empty() && kb.keyAt(p) == keyTouch_->second;
        keyTouch_.reset();
        if (sameKey && isKeyWindow()) kb.tapKey(p);
        return;
    }
    auto it = touches_.find(id);
    if (it == touches_.end()) return;
    auto t = it->second;
    t->previous_ = t->location_;
    t->location_ = p;
    t->timestamp_ = base::clock().now();
    t->phase_ = Touch::Phase::Ended;
    deliver(Touch::Phase::Ended, t);
    lastTapTime_ = t->timestamp_;
    lastTapPoint_ = p;
    lastTapCount_ = t->tapCount_;
    finishTouch(t);
}

void Window::touchCancelled(int id) {
    if (keyTouch_ && keyTouch_->first == id) keyTouch_.reset();
    auto it = touches_.find(id);
    if (it == touches_.end()) return;
    auto t = it->second;
    t->phase_ = Touch::Phase::Cancelled;
    deliver(Touch::Phase::Cancelled, t);
    finishTouch(t);
}

void Window::tapAt(gfx::Point p) {
    int id = 1;
    while (touches_.count(id)) ++id;
    touchBegan(id, p);
    touchEnded(id, p);
}

bool Window::pressAt(gfx::Point p) {
    View* hit = viewAtPoint(p);
    bool pressable = false;
    for (View* v = hit; v && !pressable; v = v->superview())
        for (auto& g : v->gestureRecognizers())
            if (g->isEnabled() && dynamic_cast<LongPressGestureRecognizer*>(g.get())) pressable = true;
    if (!pressable) return false;
    int id = 1;
    while (touches_.count(id)) ++id;
    touchBegan(id, p);
    auto it = touches_.find(id);
    if (it == touches_.end()) return false;
    // The view nearest the finger first: once one begins, the rest fail as they
    // would under a held finger.
    for (auto& g : std::vector(it->second->recognizers_))
        if (auto* press = dynamic_cast<LongPressGestureRecognizer*>(g.get())) press->beginNow();
    touchEnded(id, p);
    return true;
}

void Window::deliver(Touch::Phase phase, const std::shared_ptr<Touch>& t) {
    TouchSet set{t};
    // Recognisers first, so one that recognises can cancel the view's touches.
    auto recognizers = t->recognizers_;
    for (auto& g : recognizers) {
        if (phase == Touch::Phase::Began) {
            g->addTouch(t);
        } else {
            bool tracking = std::any_of(g->touches_.begin(), g->touches_.end(), [&](const auto& x) { return x == t; });
            if (!tracking) continue;
        }
        auto s = g->state();
        bool live = !g->pending_ && (s == GestureRecognizer::State::Possible || s == GestureRecognizer::State::Began ||
                                     s == GestureRecognizer::State::Changed);
        if (!live) continue;
        switch (phase) {
            case Touch::Phase::Began:
                g->touchesBegan(set);
                break;
            case Touch::Phase::Moved:
            case Touch::Phase::Stationary:
                g->touchesMoved(set);
                break;
            case Touch::Phase::Ended:
                g->touchesEnded(set);
                break;
            case Touch::Phase::Cancelled:
                g->touchesCancelled(set);
                break;
        }
    }
    if (!t->deliveredToView_ || !t->rawView_) return;
    auto keep = t->view_;
    View* view = t->rawView_;
    switch (phase) {
        case Touch::Phase::Began:
            view->touchesBegan(set);
            break;
        case Touch::Phase::Moved:
        case Touch::Phase::Stationary:
            view->touchesMoved(set);
            break;
        case Touch::Phase::Ended:
            view->touchesEnded(set);
            break;
        case Touch::Phase::Cancelled:
            view->touchesCancelled(set);
            break;
    }
}

void Window::finishTouch(const std::shared_ptr<Touch>& t) {
    for (auto& g : t->recognizers_) {
        g->removeTouch(t.get());
        g->resetIfDone();
    }
    touches_.erase(t->id_);
}

void Window::recognizerStateChanged(GestureRecognizer& g) {
    std::vector<std::shared_ptr<Touch>> cancelled;
    for (auto& t : std::vector(g.touches_)) {
        if (g.cancelsTouchesInView() && t->deliveredToView_) {
            t->deliveredToView_ = false;
            cancelled.push_back(t);
        }
        for (auto& other : std::vector(t->recognizers_)) {
            if (other.get() == &g) continue;
            if (other->state() == GestureRecognizer::State::Possible && !g.allowsSimultaneous(*other)) {
                other->pending_ = false;
                other->setState(GestureRecognizer::State::Failed);
            }
        }
    }
    for (auto& t : cancelled) {
        t->phase_ = Touch::Phase::Cancelled;
        if (t->rawView_) t->rawView_->touchesCancelled({t});
    }
}

// ---- keyboard ---------------------------------------------------------------------

void Window::keyboardChanged() {
    if (accessoryHost_) {
        accessoryHost_->removeFromSuperview();
        accessoryHost_.reset();
    }
    Keyboard& kb = Keyboard::shared();
    if (!kb.isVisible() || !isKeyWindow()) return;
    Responder* r = Responder::currentFirstResponder();
    if (!r) return;
    auto acc = r->inputAccessoryView();
    if (!acc) return;
    gfx::Rect k = kb.frame();
    acc->setFrame({0, k.minY(), bounds().width(), acc->bounds().height()});
    addSubview(acc);
    accessoryHost_ = acc;
}

void Window::addSubviewAboveKeyboard(std::shared_ptr<View> view) {
    if (!view) return;
    std::erase_if(aboveKeyboard_, [&](const std::weak_ptr<View>& v) {
        auto live = v.lock();
        return !live || live == view;
    });
    aboveKeyboard_.push_back(view);
    addSubview(std::move(view));
}

std::vector<View*> Window::viewsAboveKeyboard() {
    std::vector<View*> above;
    for (const auto& sub : subviews())
        for (const auto& v : aboveKeyboard_)
            if (v.lock() == sub && !sub->isHidden()) above.push_back(sub.get());
    return above;
}

bool Window::isAboveKeyboard(const View& view) {
    for (View* above : viewsAboveKeyboard())
        if (view.isDescendantOfView(above)) return true;
    return false;
}

// ---- drawing ----------------------------------------------------------------------

bool Window::paintsWholeImage(double scale, int width, int height) const {
    // The background is filled over the window's bounds, or, where opaque subviews of
    // whole pixels cover it, they are: every pixel is painted opaque either way.
    const gfx::Color& background = backgroundColor();
    return !isHidden() && presentationAlpha() >= 1 && !background.isPattern() && background.alpha() >= 1 &&
           cornerRadius() <= 0 && bounds().width() * scale == width && bounds().height() * scale == height;
}

Surface Window::frameSurface(int width, int height, bool paintedWhole) {
    // A frame someone still holds (a caller comparing two frames, a pattern made of
    // it) stays as it was drawn: the next frame goes to a new image, which is kept.
    cairo_surface_t* kept = frame_.get();
    if (!kept || frame_.use_count() > 1 || cairo_surface_get_reference_count(kept) > 1 ||
        cairo_image_surface_get_width(kept) != width || cairo_image_surface_get_height(kept) != height) {
        frame_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
        return frame_;
    }
    // Cleared to what a new image holds, so the frame comes out the same as one drawn
    // into a new image; a window that paints every pixel opaque needs no clearing.
    if (paintedWhole) return frame_;
    cairo_surface_flush(kept);
    std::memset(cairo_image_surface_get_data(kept), 0, size_t(cairo_image_surface_get_stride(kept)) * size_t(height));
    cairo_surface_mark_dirty(kept);
    return frame_;
}

Surface Window::render(double scale) {
    layoutIfNeeded();
    int w = std::max(1, int(std::lround(bounds().width() * scale)));
    int h = std::max(1, int(std::lround(bounds().height() * scale)));
    Surface surface = frameSurface(w, h, paintsWholeImage(scale, w, h));
    drawInto(surface.get(), scale, 0, 0);
    cairo_surface_flush(surface.get());
    return surface;
}

bool Window::coversImage(double scale, int width, int height) const {
    return frame().minX() == 0 && frame().minY() == 0 && paintsWholeImage(scale, width, height);
}

void Window::drawInto(cairo_surface_t* target, double scale, double x, double y) {
    layoutIfNeeded();
    cairo_t* cr = cairo_create(target);
    cairo_translate(cr, x, y);
    cairo_scale(cr, scale, scale);
    Keyboard& kb = Keyboard::shared();
    const bool keyboard = kb.isVisible() && isKeyWindow();
    // Sheets and alerts are drawn after the keyboard, over it.
    const auto above = keyboard ? viewsAboveKeyboard() : std::vector<View*>{};
    for (View* v : above) v->hidden_ = true;
    renderInContext(cr);
    for (View* v : above) v->hidden_ = false;
    if (keyboard) kb.drawKeys(cr);
    for (View* v : above) {
        cairo_save(cr);
        cairo_translate(cr, -bounds().origin.x, -bounds().origin.y);
        v->renderSubtree(cr, true);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
}

bool Window::savePng(const std::filesystem::path& path, double scale) {
    Surface s = render(scale);
    return cairo_surface_write_to_png(s.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace ui
