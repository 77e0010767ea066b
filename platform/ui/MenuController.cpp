/*
 * Runs the shared edit menu: showing it asks the first responder what it accepts, turns the
 * answers into a strip of buttons beside the target rectangle, and hiding it takes the strip down.
 * setMenuVisible drives both directions and posts a notification before and after. Buttons come
 * back through pressItem, which looks in shown_, the list made at show time. The target has to be
 * set before showing, since buildView places the strip once.
 */
#include "platform/ui/MenuController.h"

#include "platform/base/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/ItemButton.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace ui {
namespace {

// The shown menu's strip of items; closing it hides the menu.
class MenuView : public View {
public:
    // Goes through setMenuVisible rather than just removing the view, so the state is cleared and
    // the hide notifications are posted.
    bool closeOverlay() override {
        MenuController::shared().setMenuVisible(false);
        return true;
    }
};

struct Standard {
    const char* action;
    const char* title;
};
// The order here is the order in the menu, left to right, ahead of the application's items.
const Standard kStandard[] = {
    {"cut:", "Cut"},      {"copy:", "Copy"}, {"paste:", "Paste"}, {"select:", "Select"}, {"selectAll:", "Select All"},
    {"delete:", "Delete"}};

}  // namespace

MenuController& MenuController::shared() {
    static MenuController menu;
    return menu;
}

void MenuController::setTargetRect(const gfx::Rect& rect, const View* view) {
    // Converted at once to window coordinates, so later movement of the view does not carry the
    // target along.
    target_ = view ? view->convertRectToView(rect, nullptr) : rect;
}

std::vector<MenuController::Shown> MenuController::collect() const {
    std::vector<Shown> out;
    Responder* responder = Responder::currentFirstResponder();
    if (!responder) return out;
    for (const auto& s : kStandard) {
        if (!responder->canPerformAction(s.action, this)) continue;
        std::string action = s.action;
        out.push_back(Shown{s.title, action, [responder, action] {
                                // Performing edits is a separate interface from Responder, hence
                                // the cast when the item is pressed.
                                if (auto* p = dynamic_cast<EditActionPerformer*>(responder))
                                    p->performEditAction(action);
                            }});
    }
    for (const auto& item : items_)
        if (responder->canPerformAction(item.action, this)) out.push_back(Shown{item.title, item.action, item.handler});
    return out;
}

void MenuController::setMenuVisible(bool visible, bool) {
    auto& center = base::NotificationCenter::shared();
    if (visible) {
        auto items = collect();
        if (items.empty()) return;  // nothing to offer: the menu stays hidden
        center.post(kMenuControllerWillShowMenuNotification);
        shown_ = std::move(items);
        visible_ = true;
        buildView();
        center.post(kMenuControllerDidShowMenuNotification);
    } else {
        // Hiding a hidden menu posts nothing.
        if (!visible_) return;
        center.post(kMenuControllerWillHideMenuNotification);
        visible_ = false;
        shown_.clear();
        if (view_) view_->removeFromSuperview();
        view_.reset();
        center.post(kMenuControllerDidHideMenuNotification);
    }
}

void MenuController::buildView() {
    // Showing again while shown replaces the strip instead of stacking a second one.
    if (view_) view_->removeFromSuperview();
    view_ = std::make_shared<MenuView>();
    view_->setBackgroundColor(gfx::Color(0.1, 0.1, 0.1, 0.95));
    view_->setCornerRadius(6);
    double x = 0;
    for (const auto& item : shown_) {
        std::string title = item.title;
        // The button remembers only its title. With two equal titles, pressItem runs the first one
        // in the list.
        auto button = std::make_shared<ItemButton>(title, [title] { MenuController::shared().pressItem(title); });
        button->setFont(gfx::Font::systemFont(14));
        button->setTitleColor(gfx::Color::white());
        button->setHighlightColor(gfx::Color(1, 1, 1, 0.2));
        double w = button->sizeThatFits({200, 36}).width + 16;
        button->setFrame({x, 0, w, 36});
        x += w;
        view_->addSubview(button);
    }
    Window* w = Window::keyWindow();
    if (!w) w = Application::shared().window().get();
    // By now x is the total width of the buttons, so this centres the strip on the target.
    double left = target_.midX() - x / 2;
    double top = target_.minY() - 36 - 6;
    if (w) {
        // Keeps 4 units free at the sides: a strip of 200 centred on 300 in a 320 wide window
        // moves from 200 to 116. The inner max stops the upper bound falling below 4 for a strip
        // wider than the window, which std::clamp does not allow.
        left = std::clamp(left, 4.0, std::max(4.0, w->bounds().size.width - x - 4));
        if (top < 20) top = target_.maxY() + 6;  // no room above: below the target
    }
    view_->setFrame({left, top, x, 36});
    if (w) w->addSubview(view_);
}

std::vector<std::string> MenuController::visibleTitles() const {
    std::vector<std::string> out;
    for (const auto& s : shown_) out.push_back(s.title);
    return out;
}

bool MenuController::pressItem(const std::string& title) {
    for (const auto& s : shown_)
        if (s.title == title) {
            // Copied because hiding the menu clears shown_, which destroys the item that s refers
            // to.
            auto handler = s.handler;
            setMenuVisible(false);  // the menu closes before the action runs
            if (handler) handler();
            return true;
        }
    return false;
}

// Unlike hiding, this posts no notifications and also forgets the application's items and the
// target.
void MenuController::reset() {
    if (view_) view_->removeFromSuperview();
    view_.reset();
    visible_ = false;
    shown_.clear();
    items_.clear();
    target_ = {};
}

}  // namespace ui
