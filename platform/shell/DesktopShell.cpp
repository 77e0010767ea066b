#include "platform/shell/DesktopShell.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Responder.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace shell {
namespace {

double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

constexpr double kFrameInterval = 1.0 / 60;
// Animations and blinking carets change the picture without input; refresh now and
// then even when nothing was reported.
constexpr double kRefreshInterval = 0.25;

// Moves a scroll view by wheel notches, within its content; false when it cannot
// move that way (an outer scroll view may).
bool wheelScroll(ui::ScrollView& view, double dx, double dy) {
    constexpr double kNotch = 40;  // points per notch, about two lines of text
    gfx::Point now = view.contentOffset();
    gfx::EdgeInsets in = view.contentInset();
    gfx::Size content = view.contentSize(), size = view.bounds().size;
    auto clamp = [](double v, double low, double high) { return std::max(low, std::min(v, std::max(low, high))); };
    gfx::Point next{clamp(now.x + dx * kNotch, -in.left, content.width + in.right - size.width),
                    clamp(now.y - dy * kNotch, -in.top, content.height + in.bottom - size.height)};
    if (next == now) return false;
    view.setContentOffset(next);
    return true;
}

// Presses the alert's default (return) or cancel (escape) button; false when it has
// no such button.
bool answer(ui::AlertView& alert, bool byReturn) {
    long index = byReturn ? alert.firstOtherButtonIndex() : alert.cancelButtonIndex();
    if (index < 0) index = byReturn ? alert.cancelButtonIndex() : (alert.numberOfButtons() == 1 ? 0 : -1);
    if (index < 0) return false;
    alert.pressButtonAtIndex(index);
    return true;
}

// The navigation controller of the screen in front: through presented screens, the
// top of navigation stacks and the chosen tab.
ui::NavigationController* frontNavigation(const std::shared_ptr<ui::ViewController>& vc) {
    if (!vc) return nullptr;
    if (auto presented = vc->presentedViewController()) return frontNavigation(presented);
    if (auto* tabs = dynamic_cast<ui::TabBarController*>(vc.get()))
        return frontNavigation(tabs->selectedViewController());
    auto* nav = dynamic_cast<ui::NavigationController*>(vc.get());
    if (!nav) return nullptr;
    auto top = nav->topViewController();
    if (top && top->presentedViewController()) return frontNavigation(top->presentedViewController());
    if (top && top != vc) {
        auto* inner = frontNavigation(top);
        if (inner && inner->viewControllers().size() > 1) return inner;
    }
    return nav;
}

ui::NavigationController* frontNavigation() {
    ui::Window* w = ui::Window::keyWindow();
    return w ? frontNavigation(w->rootViewController()) : nullptr;
}

// The Delete key outside text: the front-most table that has a row singled out (the
// one showing its delete button, else the selected one) deletes it, when its data
// source lets it.
bool deleteRowInFront(ui::View& view) {
    if (view.isHidden() || view.alpha() < 0.01) return false;
    const auto subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (deleteRowInFront(**it)) return true;
    auto* table = dynamic_cast<ui::TableView*>(&view);
    return table && table->deleteSelectedRow();
}

// The text inputs shown in a window, in reading order (top to bottom, then left to right).
void collectTextInputs(ui::View* view, ui::Window* window, std::vector<std::pair<gfx::Rect, ui::View*>>& out) {
    if (view->isHidden() || view->alpha() <= 0) return;
    if (view->isTextInput() && view->canBecomeFirstResponder())
        out.emplace_back(view->convertRectToView(view->bounds(), window), view);
    for (const auto& sub : view->subviews()) collectTextInputs(sub.get(), window, out);
}

}  // namespace

void DesktopShell::focusNextTextInput(ui::Responder* current) {
    ui::Window* w = ui::Window::keyWindow();
    if (!w) return;
    std::vector<std::pair<gfx::Rect, ui::View*>> inputs;
    collectTextInputs(w, w, inputs);
    if (inputs.empty()) return;
    std::stable_sort(inputs.begin(), inputs.end(), [](const auto& a, const auto& b) {
        if (a.first.minY() != b.first.minY()) return a.first.minY() < b.first.minY();
        return a.first.minX() < b.first.minX();
    });
    auto at = std::find_if(inputs.begin(), inputs.end(), [&](const auto& i) { return i.second == current; });
    size_t next = at == inputs.end() ? 0 : (at - inputs.begin() + 1) % inputs.size();
    inputs[next].second->becomeFirstResponder();
}

base::Result<std::unique_ptr<DesktopShell>> DesktopShell::open(const std::string& title, std::optional<double> scale) {
    std::unique_ptr<DesktopShell> shell(new DesktopShell());
    const auto& screen = ui::Screen::main();
    SdlWindow::Callbacks callbacks;
    DesktopShell* self = shell.get();
    callbacks.touch = [self](SdlWindow::TouchPhase phase, double x, double y) { self->touch(phase, x, y); };
    callbacks.text = [self](const std::string& t) { self->text(t); };
    callbacks.key = [self](SdlWindow::Key k) { self->key(k); };
    callbacks.pinch = [self](double x, double y, double notches) { self->pinch(x, y, notches); };
    callbacks.pinchEnd = [self] { self->wheelPinch_.end(); };
    callbacks.scroll = [self](double x, double y, double dx, double dy) { self->scroll(x, y, dx, dy); };
    callbacks.preedit = [self](const std::string& t) { self->preedit(t); };
    callbacks.quit = [self] { self->open_ = false; };
    auto window = SdlWindow::open(title, static_cast<int>(screen.bounds().width()),
                                  static_cast<int>(screen.bounds().height()), scale, callbacks);
    if (!window) return window.error();
    shell->window_ = *std::move(window);
    shell->showIcon();
    ui::Pasteboard::general().setSystemClipboard({SdlWindow::clipboardText, SdlWindow::setClipboardText});
    return shell;
}

DesktopShell::~DesktopShell() { ui::Pasteboard::general().setSystemClipboard({}); }

void DesktopShell::showIcon() {
    auto icon = gfx::Image::named("AppIcon");
    if (!icon) return;
    cairo_surface_t* surface = icon->surface();
    cairo_surface_flush(surface);
    window_->setIcon(cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
                     cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface));
}

void DesktopShell::redraw() {
    const double scale = window_->scale();
    auto windows = ui::Window::windows();  // lowest level first
    int w = window_->pixelWidth(), h = window_->pixelHeight();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    for (ui::Window* win : windows) {
        if (win->isHidden()) continue;
        ui::Surface s = win->render(scale);
        gfx::Rect f = win->frame();
        cairo_set_source_surface(cr, s.get(), f.minX() * scale, f.minY() * scale);
        cairo_paint(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    window_->present(cairo_image_surface_get_data(surface), w, h, cairo_image_surface_get_stride(surface));
    cairo_surface_destroy(surface);
    ++frames_;
    lastFrame_ = steadyNow();
    dirty_ = false;
}

bool DesktopShell::turn(int maxWaitMs) {
    auto& loop = base::RunLoop::main();
    if (loop.runUntilIdle() > 0) dirty_ = true;
    double now = steadyNow();
    if ((dirty_ && now - lastFrame_ >= kFrameInterval) || now - lastFrame_ >= kRefreshInterval) redraw();
    // Wait for input, but not past the next timer or the next due frame.
    int wait = maxWaitMs;
    double next = loop.nextFireDate();
    if (next >= 0) {
        double until = next - base::clock().now();
        wait = std::clamp(static_cast<int>(std::ceil(until * 1000)), 0, wait);
    }
    if (dirty_) wait = std::min(wait, static_cast<int>(kFrameInterval * 1000));
    return window_->pumpEvents(wait) && open_;
}

void DesktopShell::run() {
    redraw();
    while (turn()) {
    }
}

void DesktopShell::touch(SdlWindow::TouchPhase phase, double x, double y) {
    dirty_ = true;
    gfx::Point p{x, y};
    auto local = [&](ui::Window* w) {
        gfx::Rect f = w->frame();
        return gfx::Point{p.x - f.minX(), p.y - f.minY()};
    };
    switch (phase) {
        case SdlWindow::TouchPhase::Began: {
            // A press lifts the fingers of a wheel pinch first.
            wheelPinch_.end();
            touchWindow_ = windowTakingTouchAt(p);
            if (!touchWindow_) return;
            ++touchId_;
            touchWindow_->touchBegan(touchId_, local(touchWindow_));
            break;
        }
        case SdlWindow::TouchPhase::Moved:
            if (touchWindow_) touchWindow_->touchMoved(touchId_, local(touchWindow_));
            break;
        case SdlWindow::TouchPhase::Ended:
            if (touchWindow_) touchWindow_->touchEnded(touchId_, local(touchWindow_));
            touchWindow_ = nullptr;
            break;
    }
}

void DesktopShell::pinch(double x, double y, double notches) {
    // Not while the mouse holds a finger down.
    if (touchWindow_) return;
    dirty_ = true;
    wheelPinch_.wheel({x, y}, notches);
}

void DesktopShell::text(const std::string& utf8) {
    ui::Responder* r = ui::Responder::currentFirstResponder();
    if (!r || !r->isTextInput()) return;
    r->insertText(utf8);
    dirty_ = true;
}

void DesktopShell::preedit(const std::string& utf8) {
    ui::Responder* r = ui::Responder::currentFirstResponder();
    if (!r || !r->isTextInput()) return;
    r->setMarkedText(utf8);
    dirty_ = true;
}

void DesktopShell::scroll(double x, double y, double dx, double dy) {
    if (touchWindow_) return;
    ui::Window* w = windowTakingTouchAt({x, y});
    if (!w) return;
    gfx::Point p{x - w->frame().minX(), y - w->frame().minY()};
    for (ui::View* v = w->viewAtPoint(p); v; v = v->superview()) {
        auto* scrollView = dynamic_cast<ui::ScrollView*>(v);
        if (scrollView && scrollView->isScrollEnabled() && wheelScroll(*scrollView, dx, dy)) {
            dirty_ = true;
            return;
        }
    }
}

void DesktopShell::key(SdlWindow::Key key) {
    using Key = SdlWindow::Key;
    dirty_ = true;
    if (key == Key::Return || key == Key::Escape) {
        if (auto alert = ui::AlertView::topAlert(); alert && answer(*alert, key == Key::Return)) return;
    }
    ui::Responder* r = ui::Responder::currentFirstResponder();
    bool editing = r && r->isTextInput();
    if (key == Key::Tab) return focusNextTextInput(r);
    if (key == Key::Escape) {
        if (editing)
            r->resignFirstResponder();
        else if (auto nav = frontNavigation(); nav && nav->viewControllers().size() > 1)
            nav->popViewController(true);
        return;
    }
    if (key == Key::Delete && !editing) {
        if (ui::Window* w = ui::Window::keyWindow()) deleteRowInFront(*w);
        return;
    }
    if (!editing) return;
    auto& pasteboard = ui::Pasteboard::general();
    switch (key) {
        case Key::Backspace:
            return r->deleteBackward();
        case Key::Return:
            return r->insertText("\n");
        case Key::Left:
            return r->editingKey(ui::EditingKey::Left);
        case Key::Right:
            return r->editingKey(ui::EditingKey::Right);
        case Key::Home:
            return r->editingKey(ui::EditingKey::Home);
        case Key::End:
            return r->editingKey(ui::EditingKey::End);
        case Key::Delete:
            return r->editingKey(ui::EditingKey::DeleteForward);
        case Key::SelectAll:
            return r->selectAll();
        case Key::Copy:
        case Key::Cut: {
            std::string picked = r->selectedText();
            if (picked.empty()) return;
            pasteboard.setString(picked);
            // With a selection, a forward delete takes exactly the selection.
            if (key == Key::Cut) r->editingKey(ui::EditingKey::DeleteForward);
            return;
        }
        case Key::Paste:
            if (auto text = pasteboard.string(); text && !text->empty()) r->insertText(*text);
            return;
        default:
            return;
    }
}

}  // namespace shell
