/*
 * Lays a list of emoji out as buttons on the pages of a scroll view and passes taps to a weakly
 * held delegate. The grid is worked out first from the board's width and the emoji count; content
 * size, button positions and dots follow from it. Buttons are made in batches of up to two pages,
 * with loadedPage_ marking where the next batch starts. Scrolling hides the buttons of pages out
 * of view, and the dots catch up when the scroll comes to rest.
 */
#include "messaging/chat/KWEmojiBoardView.h"

#include <algorithm>

#include "messaging/kit/KWKitUtility.h"
#include "platform/base/PropertyList.h"
#include "platform/graphics/Resources.h"

KWEmojiPageControl::KWEmojiPageControl() {
    if (auto active = KWKitUtility::imageNamed("emoji_pagecontrol_selected", "Kestwin.bundle"))
        setCurrentPageIndicatorTintColor(gfx::Color::patternImage(active));
    if (auto inactive = KWKitUtility::imageNamed("emoji_pagecontrol_normol", "Kestwin.bundle"))
        setPageIndicatorTintColor(gfx::Color::patternImage(inactive));
    setHidesForSinglePage(true);
    setEnabled(false);
}

// Building is a second step because build() calls shared_from_this(), which throws while no
// shared_ptr owns the board yet, as in the constructor. A given list is used even when empty; only
// a missing one is read from the plist.
std::shared_ptr<KWEmojiBoardView> KWEmojiBoardView::create(const gfx::Rect& frame,
                                                           std::optional<std::vector<std::string>> emoji) {
    auto board = std::make_shared<KWEmojiBoardView>(frame);
    if (!emoji) emoji = base::readPlistStringArray(gfx::Resources::folder() / "Emoji.plist");
    board->build(emoji.value_or(std::vector<std::string>{}));
    return board;
}

KWEmojiBoardView::KWEmojiBoardView(const gfx::Rect& frame) : ui::View(frame) {}

// emoji_ must be set before the layout, which divides its size into pages, and scroll_ must exist
// before the first batch of buttons is added to it.
void KWEmojiBoardView::build(std::vector<std::string> emoji) {
    emoji_ = std::move(emoji);
    loadedPage_ = 0;
    generateDefaultLayoutParameters();
    const double w = bounds().width(), h = bounds().height();
    setBackgroundColor(gfx::Color::fromRGB(235, 235, 235));
    scroll_ = std::make_shared<ui::ScrollView>(gfx::Rect{0, 0, w, 178});
    scroll_->setBackgroundColor(gfx::Color::fromRGB(250, 250, 250));
    scroll_->setPagingEnabled(true);
    scroll_->setContentSize({pages_ * w, 178});
    scroll_->setShowsHorizontalScrollIndicator(false);
    scroll_->setShowsVerticalScrollIndicator(false);
    scroll_->setDelegate(std::static_pointer_cast<KWEmojiBoardView>(shared_from_this()));
    addSubview(scroll_);
    auto top = std::make_shared<ui::View>(gfx::Rect{0, 0, w, 1});
    top->setBackgroundColor(gfx::Color::fromRGB(220, 220, 220));
    addSubview(top);

    loadEmojiViewPartly();
    pageControl_ = std::make_shared<KWEmojiPageControl>();
    pageControl_->setFrame({0, 158, w, 5});
    pageControl_->setNumberOfPages(pages_);
    pageControl_->setCurrentPage(0);
    pageControl_->addTarget(ui::ControlEventValueChanged, [this](ui::Control&) { pageTurn(); });
    addSubview(pageControl_);
    auto line = std::make_shared<ui::View>(gfx::Rect{0, 178, w, 1});
    line->setBackgroundColor(gfx::Color::fromRGB(191, 191, 191));
    addSubview(line);
    send_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    send_->setBackgroundImage(KWKitUtility::imageNamed("emoji_btn_send_bg", "Kestwin.bundle"));
    send_->setFrame({w - 80, h - 42, 80, 42});
    send_->setTitle(KWKitUtility::localized("Send"));
    send_->addTarget(ui::ControlEventTouchUpInside, [this](ui::Control&) {
        if (auto d = delegate_.lock()) d->didSendButtonEvent(*this, *send_);
    });
    addSubview(send_);
}

// At 320 points, 7 columns leave 12, so the margin is 6 and a page holds 3 x 7 - 1 = 20 emoji. At
// 360, 8 columns leave only 8, so one column is given up, rest becomes 52 and the margin 26.
void KWEmojiBoardView::generateDefaultLayoutParameters() {
    const int w = static_cast<int>(bounds().width());
    columns_ = w / static_cast<int>(kSpan);
    int rest = w % static_cast<int>(kSpan);
    if (rest < 12) {
        --columns_;
        rest += static_cast<int>(kSpan);
    }
    perPage_ = kRows * columns_ - 1;
    margin_ = rest / 2;
    const int total = static_cast<int>(emoji_.size());
    // Rounds up: 45 emoji at 20 a page make 3 pages. A board too narrow for one column gets a
    // negative perPage_ and no pages.
    pages_ = perPage_ > 0 ? total / perPage_ + (total % perPage_ ? 1 : 0) : 0;
}

void KWEmojiBoardView::loadEmojiViewPartly() {
    if (perPage_ <= 0) return;
    const double w = bounds().width();
    const int total = static_cast<int>(emoji_.size());
    // The end is fixed before the loop raises loadedPage_. With 45 emoji at 20 a page, the first
    // call makes 0 to 39, the next 40 to 44, and later ones nothing.
    const int end = std::min(total, (loadedPage_ + 2) * perPage_);
    for (int i = loadedPage_ * perPage_; i < end; ++i) {
        const int page = i / perPage_, k = i % perPage_;
        const int column = k % columns_, row = k / columns_;
        auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
        const double y = row * kSpan + 16;
        button->setFrame({margin_ + column * kSpan + 4 + page * w, y, 35, 35});
        button->titleLabel().setFont(gfx::Font::systemFont(32));
        // An emoji a little wider than its button shows whole rather than as an ellipsis.
        button->titleLabel().setLineBreakMode(gfx::LineBreakMode::Clip);
        button->setTitle(emoji_[i]);
        button->addTarget(ui::ControlEventTouchUpInside,
                          [this, text = emoji_[i]](ui::Control&) { emojiBtnHandle(text); });
        scroll_->addSubview(button);
        buttons_.push_back(button);
        buttonPages_.push_back(page);
        // On a full page the delete key takes the one cell that perPage_ leaves free.
        if ((i + 1) % perPage_ == 0 || i == total - 1) {
            auto del = std::make_shared<ui::Button>(ui::ButtonType::Custom);
            del->setFrame({w - margin_ - kSpan + page * w, y + 6, 35, 23});
            del->setBackgroundImage(KWKitUtility::imageNamed("emoji_btn_delete", "Kestwin.bundle"));
            del->addTarget(ui::ControlEventTouchUpInside, [this](ui::Control&) { emojiBtnHandle(std::nullopt); });
            scroll_->addSubview(del);
            buttons_.push_back(del);
            buttonPages_.push_back(page);
        }
        loadedPage_ = std::max(loadedPage_, page + 1);
    }
    showPagesInView();
}

void KWEmojiBoardView::showPagesInView() {
    if (!scroll_) return;
    const double w = bounds().width(), left = scroll_->contentOffset().x;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        // With pages 320 wide and the offset at 100, pages 0 and 1 both show in part; page 2
        // starts at 640, beyond 420, and is hidden.
        const double page = buttonPages_[i] * w;
        buttons_[i]->setHidden(page + w <= left || page >= left + scroll_->bounds().width());
    }
}

void KWEmojiBoardView::emojiBtnHandle(const std::optional<std::string>& emoji) {
    if (auto d = delegate_.lock()) d->didTouchEmojiView(*this, emoji);
}

void KWEmojiBoardView::scrollViewDidEndDecelerating(ui::ScrollView& scroll) {
    const double w = scroll.bounds().width();
    // Offset 640 at width 320 gives page 2. A zero width is skipped, as the quotient would not
    // convert to int.
    if (w > 0) pageControl_->setCurrentPage(static_cast<int>(scroll.contentOffset().x / w));
}

void KWEmojiBoardView::pageTurn() {
    const double w = scroll_->bounds().width();
    scroll_->scrollRectToVisible({pageControl_->currentPage() * w, 0, w, scroll_->bounds().height()}, true);
}
