/*
 * Shows a modal alert as a dimming view over the host window, with a centred box holding two
 * labels and the buttons. Changes to the texts or buttons end in rebuild(), which recreates the
 * button views from buttons_ and requests layout; layoutSubviews() then fills the box that
 * boxFrame() sized. show() puts the alert in a process-wide list whose shared_ptr keeps it alive,
 * and dismissal takes it out. A button's index is its position in buttons_, and that index travels
 * unchanged from the tap through the delegate and handler to the dismissal.
 */
#include "platform/ui/AlertView.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/ItemButton.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

constexpr double kBoxWidth = 270;
constexpr double kButtonHeight = 44;

// Never destroyed, like the window list its alerts' windows use.
std::vector<std::shared_ptr<AlertView>>& shownAlerts() {
    static auto* list = new std::vector<std::shared_ptr<AlertView>>();
    return *list;
}

// May return null. show() then still lists the alert and calls the delegate, but attaches it to no
// window.
Window* hostWindow() {
    if (Window* w = Window::keyWindow()) return w;
    return Application::shared().window().get();
}

}  // namespace

AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                     std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : View(Screen::main().bounds()),
      title_(std::move(title)),
      message_(std::move(message)),
      delegate_(std::move(delegate)) {
    if (cancelButtonTitle) {
        buttons_.push_back(*cancelButtonTitle);
        cancelIndex_ = 0;
    }
    for (auto& t : otherButtonTitles) buttons_.push_back(std::move(t));
    setBackgroundColor(gfx::Color(0, 0, 0, 0.4));
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    box_ = std::make_shared<View>();
    box_->setBackgroundColor(gfx::Color::white(0.97));
    box_->setCornerRadius(7);
    box_->setClipsToBounds(true);
    addSubview(box_);
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(gfx::Font::boldSystemFont(17));
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    box_->addSubview(titleLabel_);
    messageLabel_ = std::make_shared<Label>();
    messageLabel_->setFont(gfx::Font::systemFont(13));
    messageLabel_->setTextAlignment(gfx::TextAlignment::Center);
    messageLabel_->setNumberOfLines(0);
    box_->addSubview(messageLabel_);
    // Must come last: rebuild() writes to both labels and adds the buttons to box_.
    rebuild();
}

AlertView::~AlertView() = default;

long AlertView::addButtonWithTitle(std::string title) {
    buttons_.push_back(std::move(title));
    rebuild();
    return static_cast<long>(buttons_.size()) - 1;
}

std::string AlertView::buttonTitleAtIndex(long index) const {
    if (index < 0 || index >= numberOfButtons()) return {};
    return buttons_[index];
}

// With buttons {cancel, A} and cancelIndex_ 0 this gives 1; with no cancel button it gives 0; with
// nothing but a cancel button, -1.
long AlertView::firstOtherButtonIndex() const {
    for (long i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_) return i;
    return -1;
}

void AlertView::rebuild() {
    titleLabel_->setText(title_);
    messageLabel_->setText(message_);
    // Old buttons have to leave box_ before the list forgets them, or they would stay on screen
    // with callbacks for outdated indexes.
    for (auto& b : buttonViews_) b->removeFromSuperview();
    buttonViews_.clear();
    for (long i = 0; i < numberOfButtons(); ++i) {
        // The index is captured by value, so a button keeps the position it was built for; any
        // change to buttons_ therefore needs a rebuild.
        auto button = std::make_shared<ItemButton>(buttons_[i], [this, i] { pressButtonAtIndex(i); });
        button->setFont(i == cancelIndex_ ? gfx::Font::boldSystemFont(17) : gfx::Font::systemFont(17));
        button->setTitleColor(gfx::Color::fromRGB(0, 122, 255));
        box_->addSubview(button);
        buttonViews_.push_back(button);
    }
    setNeedsLayout();
}

// Adds up the same paddings and text heights that layoutSubviews() steps through, so a change to
// one must be made in the other. With both texts empty and one button the height is 20 + 20 + 44 =
// 84.
gfx::Rect AlertView::boxFrame() const {
    gfx::Rect b = bounds();
    // Leaves a 16-point margin on both sides of the text: 270 - 32 = 238.
    double inner = kBoxWidth - 32;
    double h = 20;
    if (!title_.empty()) h += titleLabel_->sizeThatFits({inner, 1000}).height + 4;
    if (!message_.empty()) h += messageLabel_->sizeThatFits({inner, 1000}).height;
    h += 20;
    long n = numberOfButtons();
    h += (n == 2 ? 1 : n) * kButtonHeight;
    // With the keyboard up the alert centres in the space above it.
    double visible = b.size.height;
    // Not less than h, so a box taller than the free space starts at the top instead of above it.
    // For bounds 480 high from 0, a keyboard top at 264 and h 144, the box sits at 132 - 72 = 60
    // rather than 168.
    if (Keyboard::shared().isVisible()) visible = std::max(h, Keyboard::shared().frame().minY() - b.origin.y);
    return {b.midX() - kBoxWidth / 2, b.origin.y + std::max(0.0, visible / 2 - h / 2), kBoxWidth, h};
}

void AlertView::layoutSubviews() {
    gfx::Rect box = boxFrame();
    box_->setFrame(box);
    double inner = kBoxWidth - 32;
    double y = 20;
    if (!title_.empty()) {
        double h = titleLabel_->sizeThatFits({inner, 1000}).height;
        titleLabel_->setFrame({16, y, inner, h});
        y += h + 4;
    } else {
        titleLabel_->setFrame({16, y, inner, 0});
    }
    if (!message_.empty()) {
        double h = messageLabel_->sizeThatFits({inner, 1000}).height;
        messageLabel_->setFrame({16, y, inner, h});
        y += h;
    } else {
        messageLabel_->setFrame({16, y, inner, 0});
    }
    y += 20;
    long n = numberOfButtons();
    // Lines are made anew in each layout pass, because their number depends on the button count;
    // without the removal they would pile up.
    for (auto& line : separators_) line->removeFromSuperview();
    separators_.clear();
    auto hairline = [&](const gfx::Rect& r) {
        auto line = std::make_shared<View>(r);
        line->setBackgroundColor(gfx::Color::fromRGB(200, 199, 204));
        // The lines lie over the button edges, so they must not take touches meant for the
        // buttons.
        line->setUserInteractionEnabled(false);
        box_->addSubview(line);
        separators_.push_back(line);
    };
    for (long row = 0; row < (n == 2 ? 1 : n); ++row) hairline({0, y + row * kButtonHeight, kBoxWidth, 0.5});
    if (n == 2) hairline({kBoxWidth / 2, y, 0.5, kButtonHeight});
    if (n == 2) {
        // Two buttons sit side by side, the cancel button on the left.
        buttonViews_[0]->setFrame({0, y, kBoxWidth / 2, kButtonHeight});
        buttonViews_[1]->setFrame({kBoxWidth / 2, y, kBoxWidth / 2, kButtonHeight});
    } else {
        // Stacked; the cancel button goes last.
        long row = 0;
        // With three buttons and cancelIndex_ 0, buttons 1 and 2 take rows 0 and 1, and row is
        // left at 2 for the cancel button.
        for (long i = 0; i < n; ++i) {
            if (i == cancelIndex_) continue;
            buttonViews_[i]->setFrame({0, y + row++ * kButtonHeight, kBoxWidth, kButtonHeight});
        }
        // setCancelButtonIndex() stores any number, and -1 means no cancel button, so the index is
        // checked before use.
        if (cancelIndex_ >= 0 && cancelIndex_ < n)
            buttonViews_[cancelIndex_]->setFrame({0, y + row * kButtonHeight, kBoxWidth, kButtonHeight});
    }
}

void AlertView::draw(cairo_t* cr, const gfx::Rect& rect) { View::draw(cr, rect); }

void AlertView::show() {
    if (visible_) return;
    // Requires an alert already owned by a shared_ptr; on any other object shared_from_this()
    // throws.
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    // Set, and the alert listed, before the first delegate call, so a show() from inside
    // willPresentAlertView returns at once.
    visible_ = true;
    shownAlerts().push_back(self);
    if (auto d = delegate()) d->willPresentAlertView(*this);
    if (Window* w = hostWindow()) {
        setFrame(w->bounds());
        w->addSubviewAboveKeyboard(self);
    }
    layoutIfNeeded();
    if (auto d = delegate()) d->didPresentAlertView(*this);
}

void AlertView::dismissWithClickedButtonIndex(long index, bool) {
    if (!visible_) return;
    // The list may hold the last reference, so this one keeps the alert alive through the erase
    // and the final delegate call.
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    if (auto d = delegate()) d->alertViewWillDismissWithButtonIndex(*this, index);
    // From here the alert counts as gone: didDismiss finds it unlisted, whereas willDismiss still
    // saw it up.
    visible_ = false;
    auto& list = shownAlerts();
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    removeFromSuperview();
    if (auto d = delegate()) d->alertViewDidDismissWithButtonIndex(*this, index);
}

void AlertView::pressButtonAtIndex(long index) {
    if (!visible_ || index < 0 || index >= numberOfButtons()) return;
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    if (auto d = delegate()) d->alertViewClickedButtonAtIndex(*this, index);
    if (handler_) handler_(*this, index);
    // Does nothing if the delegate or handler has already dismissed the alert, so the dismissal
    // calls are not repeated.
    dismissWithClickedButtonIndex(index, true);
}

bool AlertView::closeOverlay() {
    if (!visible_) return false;
    // Two buttons without a cancel button give -1: nothing is pressed, yet the result is true
    // because an alert was up.
    const long index = cancelIndex_ >= 0 ? cancelIndex_ : (numberOfButtons() == 1 ? 0 : -1);
    if (index >= 0) pressButtonAtIndex(index);
    return true;
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() { return shownAlerts(); }

std::shared_ptr<AlertView> AlertView::topAlert() { return shownAlerts().empty() ? nullptr : shownAlerts().back(); }

bool AlertView::pressButton(const std::string& title) {
    auto alert = topAlert();
    if (!alert) return false;
    // When titles repeat, the lowest index wins.
    for (long i = 0; i < alert->numberOfButtons(); ++i)
        if (alert->buttons_[i] == title) {
            alert->pressButtonAtIndex(i);
            return true;
        }
    return false;
}

void AlertView::dismissAll() {
    // The copy keeps the alerts alive while they are detached, after the shared list has been
    // emptied.
    auto list = shownAlerts();
    shownAlerts().clear();
    for (auto& a : list) {
        a->visible_ = false;
        a->removeFromSuperview();
    }
}

}  // namespace ui
