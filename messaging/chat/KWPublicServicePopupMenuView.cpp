/*
 * Builds the pop-up's rows afresh for each showing and ties its visibility to the first-responder
 * state. displayMenuItems() stores the items, slides the view up and takes the first responder;
 * resigning it slides the view down and then clears the rows. Each button's tag is its index into
 * the stored items, which is how a press finds its item again.
 */
#include "messaging/chat/KWPublicServicePopupMenuView.h"

#include "messaging/kit/KWKitUtility.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

KWPublicServicePopupMenuView::KWPublicServicePopupMenuView(const gfx::Rect& frame) : ui::View(frame) { setup(); }

void KWPublicServicePopupMenuView::setup() {
    setCornerRadius(5);
    setClipsToBounds(true);
    // Added before any row, so the rows are drawn over it.
    background_ = std::make_shared<ui::ImageView>(bounds());
    if (auto image = KWKitUtility::imageNamed("public_service_submenu_bg", "Kestwin.bundle"))
        background_->setImage(image->stretchable({13, 13, 15, 13}));
    addSubview(background_);
}

void KWPublicServicePopupMenuView::setFrame(const gfx::Rect& frame) {
    ui::View::setFrame(frame);
    // background_ is empty until setup() has made it, hence the check. Resizing it here keeps it
    // filling the view in every frame change.
    if (background_) background_->setFrame(bounds());
}

std::shared_ptr<ui::View> KWPublicServicePopupMenuView::newLine() {
    auto line = std::make_shared<ui::Label>();
    line->setBackgroundColor(gfx::Color::fromRGB(221, 221, 221));
    return line;
}

void KWPublicServicePopupMenuView::displayMenuItems(const KWPublicServiceMenuItems& items, gfx::Point p, double w) {
    menuItems_ = items;
    // An empty list replaces the stored items but leaves frame and rows alone.
    if (items.empty()) return;
    // For three items this is 125. The last button ends at 2 * 37 + 5 + 37 = 116, which leaves 9
    // points below it.
    const double h = 38.0 * static_cast<double>(items.size()) + 11;
    // Starts at full height with its top where its bottom will end, so the animation is a pure
    // upward move by h.
    setFrame({p.x, p.y - 5, w, h});
    ui::animate(0.3, [this, p, w, h] {
        setFrame({p.x, p.y - 5 - h, w, h});
        for (auto& v : itemViews_) v->removeFromSuperview();
        itemViews_.clear();
        for (size_t i = 0; i < menuItems_.size(); ++i) {
            const double y = kItemHeight * static_cast<double>(i);
            if (i > 0) {
                auto line = newLine();
                line->setFrame({12, y + 4, w - 24, 1});
                addSubview(line);
                itemViews_.push_back(line);
            }
            auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
            button->setFrame({7, y + 5, w - 14, kItemHeight});
            button->setTitle(menuItems_[i]->name);
            button->setTitleColor(gfx::Color::black());
            button->titleLabel().setFont(gfx::Font::systemFont(16));
            button->setBackgroundColor(gfx::Color::white());
            button->setTag(static_cast<int>(i));
            button->addTarget(ui::ControlEventTouchDown, [this](ui::Control& b) { onMenuButtonPressed(b); });
            addSubview(button);
            itemViews_.push_back(button);
        }
    });
    becomeFirstResponder();
}

void KWPublicServicePopupMenuView::removeAllSubItems() {
    for (auto& v : itemViews_) v->removeFromSuperview();
    itemViews_.clear();
    const gfx::Rect f = frame();
    setFrame({f.minX(), f.minY(), f.width(), 0});
}

bool KWPublicServicePopupMenuView::resignFirstResponder() {
    ui::View::resignFirstResponder();
    // The completion may run after the view is gone, so it holds only a weak reference.
    std::weak_ptr<ui::View> weak = shared_from_this();
    ui::animate(
        0.3,
        [this] {
            const gfx::Rect f = frame();
            setFrame({f.minX(), f.minY() + f.height(), f.width(), f.height()});
        },
        [weak](bool) {
            if (auto self = weak.lock()) static_cast<KWPublicServicePopupMenuView&>(*self).removeAllSubItems();
        });
    return true;
}

void KWPublicServicePopupMenuView::onMenuButtonPressed(const ui::View& button) {
    const int tag = button.tag();
    // Guards the index, as the stored list may have become shorter than the one a button was made
    // for.
    if (tag < 0 || static_cast<size_t>(tag) >= menuItems_.size()) return;
    // The copy keeps the item alive through the hiding and the delegate call, which is made
    // without waiting for the slide to complete.
    auto item = menuItems_[static_cast<size_t>(tag)];
    resignFirstResponder();
    if (auto d = delegate.lock()) d->onPublicServiceMenuItemSelected(item);
}
