/*
 * Turns the navigation item at the top of the stack into subviews and places them. reload() drives
 * it: it clears the old views, builds new ones from the top item (and the item below, for the back
 * button), then lays them out. The bar hooks change handlers into the top item and the bar items
 * it shows, so a change to one of them runs reload() again. Those handlers hold a bare pointer to
 * the bar, so they are taken off when items are replaced and when the bar is destroyed.
 */
#include "platform/ui/NavigationBar.h"

#include <algorithm>

#include "platform/graphics/Image.h"
#include "platform/ui/ItemButton.h"
#include "platform/ui/Label.h"

namespace ui {
namespace {

constexpr double kSideMargin = 8;
constexpr double kItemGap = 8;
const gfx::Color kDefaultBarColor = gfx::Color::fromRGB(247, 247, 247);

}  // namespace

// One object shared by all bars and made on first use. The constructor copies its values, so a
// later change here reaches new bars but not existing ones.
NavigationBarAppearance& NavigationBar::appearance() {
    static NavigationBarAppearance a;
    return a;
}

NavigationBar::NavigationBar() : View(gfx::Rect{0, 20, 320, 44}) {
    // The bar fills its bounds with its colour or image: what scrolls under it is hidden.
    setOpaque(true);
    const auto& a = appearance();
    if (a.tintColor) setTintColor(*a.tintColor);
    barTintColor_ = a.barTintColor;
    titleAttributes_ = a.titleTextAttributes;
    backgroundImage_ = a.backgroundImage;
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    titleLabel_->setUserInteractionEnabled(false);
    addSubview(titleLabel_);
}

// The items can outlive the bar, and their handlers capture this; left in place, the next change
// to an item would call reload() on a destroyed bar.
NavigationBar::~NavigationBar() {
    for (auto* item : items_) item->setChangeHandler(nullptr);
    for (auto& item : shownItems_) item->setChangeHandler(nullptr);
}

void NavigationBar::setBarTintColor(std::optional<gfx::Color> c) {
    barTintColor_ = c;
    setNeedsDisplay();
}

// Needs a full reload(), unlike the two colour and image setters, because the font and text colour
// are applied to the label there and not in draw().
void NavigationBar::setTitleTextAttributes(TitleTextAttributes a) {
    titleAttributes_ = std::move(a);
    reload();
}

void NavigationBar::setBackgroundImage(std::shared_ptr<gfx::Image> image) {
    backgroundImage_ = std::move(image);
    setNeedsDisplay();
}

void NavigationBar::setItems(std::vector<NavigationItem*> items) {
    // The old pointers are used here for the last time, so the items of the previous stack must
    // still be alive when a new list is set.
    for (auto* item : items_) item->setChangeHandler(nullptr);
    items_ = std::move(items);
    if (NavigationItem* top = topItem()) top->setChangeHandler([this] { reload(); });
    reload();
}

// Undoes what viewForItem() and reload() put on the bar. titleLabel_ stays: it is made once in the
// constructor and reused.
void NavigationBar::clearShown() {
    if (titleView_) titleView_->removeFromSuperview();
    titleView_.reset();
    if (backButton_) backButton_->removeFromSuperview();
    backButton_.reset();
    for (auto& v : leftViews_) v->removeFromSuperview();
    for (auto& v : rightViews_) v->removeFromSuperview();
    leftViews_.clear();
    rightViews_.clear();
    for (auto& item : shownItems_) item->setChangeHandler(nullptr);
    shownItems_.clear();
}

std::shared_ptr<View> NavigationBar::viewForItem(const std::shared_ptr<BarButtonItem>& item) {
    // Remembering the item keeps it alive while shown and lets clearShown() and the destructor
    // take the handler off again.
    shownItems_.push_back(item);
    item->setChangeHandler([this] { reload(); });
    // A custom view is used as it is: the font, tint, enabled state and size set below do not
    // apply to it.
    if (item->customView()) return item->customView();
    if (item->systemItem() == BarButtonSystemItem::FlexibleSpace ||
        item->systemItem() == BarButtonSystemItem::FixedSpace) {
        // A space is an empty view that takes up width in layoutSubviews() and lets touches
        // through.
        auto space = std::make_shared<View>(gfx::Rect{0, 0, item->width(), 1});
        space->setUserInteractionEnabled(false);
        return space;
    }
    // The button holds its item weakly, so a button that someone still keeps does not prolong the
    // item's life; a tap after the item is gone does nothing.
    std::weak_ptr<BarButtonItem> weak = item;
    auto button = std::make_shared<ItemButton>(item->title(), [weak] {
        if (auto i = weak.lock()) i->trigger();
    });
    button->setFont(item->style() == BarButtonItemStyle::Done ? gfx::Font::boldSystemFont(17)
                                                              : gfx::Font::systemFont(17));
    button->setTitleColor(item->tintColor().value_or(tintColor()));
    button->setHighlightColor(gfx::Color::clear());
    if (item->image()) button->setImage(item->image());
    button->setEnabled(item->isEnabled());
    button->setTag(item->tag());
    gfx::Size s = button->sizeThatFits({160, 44});
    // A positive width on the item wins over the measured one; zero or less means the width of the
    // title or image, measured within 160 points.
    button->setFrame({0, 0, item->width() > 0 ? item->width() : s.width, 44});
    return button;
}

void NavigationBar::reload() {
    clearShown();
    NavigationItem* top = topItem();
    if (!top) {
        titleLabel_->setText("");
        setNeedsLayout();
        return;
    }
    top->setChangeHandler([this] { reload(); });
    titleLabel_->setText(top->title());
    titleLabel_->setFont(titleAttributes_.font.value_or(gfx::Font::boldSystemFont(17)));
    titleLabel_->setTextColor(titleAttributes_.foregroundColor.value_or(gfx::Color::black()));
    titleLabel_->setHidden(top->titleView() != nullptr);
    if (top->titleView()) {
        // The bar keeps its own reference, so that after the item has switched to another title
        // view clearShown() can still remove the old one.
        titleView_ = top->titleView();
        addSubview(titleView_);
    }
    // Left items take the place of the back button: it is built just when there are none, an item
    // lies below, and the top item does not hide it.
    if (!top->leftBarButtonItems().empty()) {
        for (auto& item : top->leftBarButtonItems()) leftViews_.push_back(viewForItem(item));
    } else if (NavigationItem* back = backItem(); back && !top->hidesBackButton()) {
        // The label comes from the item below: its back item's title if it has a back item, else
        // its own title, else "Back". An item titled "Inbox" gives "‹ Inbox".
        std::string title = back->backBarButtonItem() ? back->backBarButtonItem()->title()
                            : !back->title().empty()  ? back->title()
                                                      : "Back";
        backButton_ = std::make_shared<ItemButton>("‹ " + title, [this] {
            if (onBack_) onBack_();
        });
        backButton_->setFont(gfx::Font::systemFont(17));
        backButton_->setTitleColor(tintColor());
        backButton_->setHighlightColor(gfx::Color::clear());
        backButton_->setAlignment(-1);
        gfx::Size s = backButton_->sizeThatFits({120, 44});
        backButton_->setFrame({0, 0, std::min(s.width, 110.0), 44});
    }
    for (auto& item : top->rightBarButtonItems()) rightViews_.push_back(viewForItem(item));
    for (auto& v : leftViews_) addSubview(v);
    for (auto& v : rightViews_) addSubview(v);
    if (backButton_) addSubview(backButton_);
    setNeedsLayout();
    // Laying out now gives the new views their positions before reload() returns, instead of at
    // the next layout pass.
    layoutIfNeeded();
}

void NavigationBar::layoutSubviews() {
    gfx::Rect b = bounds();
    double left = kSideMargin;
    auto place = [&](View& v, double x) {
        gfx::Size s = v.frame().size;
        v.setFrame({x, b.midY() - s.height / 2, s.width, s.height});
    };
    if (backButton_) {
        place(*backButton_, left);
        left += backButton_->frame().width() + kItemGap;
    }
    for (auto& v : leftViews_) {
        place(*v, left);
        left += v->frame().width() + kItemGap;
    }
    // Right items are placed from the edge inwards, so the first in the list is outermost. On a
    // 320 wide bar, two 40 wide items land at x 272 and 224, and right ends at 216.
    double right = b.size.width - kSideMargin;
    for (auto& v : rightViews_) {
        right -= v->frame().width();
        place(*v, right);
        right -= kItemGap;
    }
    // The title is centred on the bar when it fits between the items, else in the gap.
    double gap = std::max(left, b.size.width - right);
    if (titleView_) {
        gfx::Size s = titleView_->frame().size;
        // Centred, but pushed aside to stay between the items. The inner max keeps the upper bound
        // from falling below the lower, which std::clamp requires; a view too wide for the space
        // starts at left.
        double x = std::clamp(b.midX() - s.width / 2, left, std::max(left, right - s.width));
        titleView_->setFrame({x, b.midY() - s.height / 2, s.width, s.height});
    }
    // The larger side's margin is taken off both sides, which keeps the label centred. With a 70
    // wide back button on a 320 wide bar, left is 86, so the label is 148 wide from x 86. The
    // outer max stops a negative width.
    double width = std::max(0.0, b.size.width - 2 * gap);
    titleLabel_->setFrame({gap, 0, width, b.size.height});
}

void NavigationBar::draw(cairo_t* cr, const gfx::Rect& rect) {
    View::draw(cr, rect);
    gfx::Rect b = bounds();
    // The bar's colour also runs up behind the status bar.
    gfx::Rect fill{b.origin.x, b.origin.y - 20, b.size.width, b.size.height + 20};
    // An image takes precedence over the bar tint colour, which is then not drawn at all.
    if (backgroundImage_) {
        backgroundImage_->draw(cr, fill);
    } else {
        gfx::Color c = barTintColor_.value_or(kDefaultBarColor);
        c.setSource(cr);
        cairo_rectangle(cr, fill.origin.x, fill.origin.y, fill.size.width, fill.size.height);
        cairo_fill(cr);
    }
    // A half-point translucent black line along the bottom edge separates the bar from the
    // content.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
    cairo_rectangle(cr, b.origin.x, b.maxY() - 0.5, b.size.width, 0.5);
    cairo_fill(cr);
}

}  // namespace ui
