/*
 * Builds a pager of zoomable pages up front, then handles taps and scrolling on it. The
 * constructor creates the views and recognisers; show() must follow, since it sets the scroll
 * delegates, stores the close handler and makes the view visible. page_ ties the parts together:
 * it is set from the tapped thumbnail, updated when scrolling comes to rest, and picks the page a
 * double tap zooms.
 */
#include "classcircle/YMShowImageView.h"

#include "platform/ui/Animation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RemoteImage.h"

namespace classcircle {

YMShowImageView::YMShowImageView(const gfx::Rect& frame, long long clickTag, std::vector<std::string> pictures)
    : ui::View(frame), selfFrame_(frame), pictures_(std::move(pictures)) {
    // Starts transparent; show() animates the alpha to 1.
    setAlpha(0);
    setUserInteractionEnabled(true);
    // The recognisers reach back weakly: the browser owns them.
    doubleTap_ = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& g) {
        if (g.state() == ui::GestureRecognizer::Recognized) changeBig(g.locationInView(this));
    });
    doubleTap_->setNumberOfTapsRequired(2);
    singleTap_ = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& g) {
        if (g.state() == ui::GestureRecognizer::Recognized) disappear();
    });
    singleTap_->setNumberOfTouchesRequired(1);
    // Without this the first tap of a double tap would close the browser.
    singleTap_->requireGestureRecognizerToFail(doubleTap_);
    addGestureRecognizer(singleTap_);
    addGestureRecognizer(doubleTap_);
    configScrollView(clickTag);
}

void YMShowImageView::configScrollView(long long clickTag) {
    const double w = selfFrame_.size.width, h = selfFrame_.size.height;
    scrollView_ = std::make_shared<ui::ScrollView>(selfFrame_);
    scrollView_->setBackgroundColor(gfx::Color::white());
    scrollView_->setPagingEnabled(true);
    // Zero content height leaves the pager nothing to scroll vertically; four pictures 320 wide
    // give a width of 1280.
    scrollView_->setContentSize({w * static_cast<double>(pictures_.size()), 0});
    addSubview(scrollView_);
    for (size_t i = 0; i < pictures_.size(); ++i) {
        auto page = std::make_shared<ui::ScrollView>(gfx::Rect{{static_cast<double>(i) * w, 0}, {w, h}});
        page->setBackgroundColor(gfx::Color::black());
        page->setContentSize({w, h});
        page->setMinimumZoomScale(1.0);
        page->setMaximumZoomScale(4.0);
        page->setTag(kPageTagBase + static_cast<int>(i));
        auto image = std::make_shared<ui::ImageView>(bounds());
        image->setContentMode(ui::ContentMode::ScaleAspectFit);
        image->setTag(kImageTagBase + static_cast<int>(i));
        ui::RemoteImage::setImage(image, pictures_[i], nullptr);
        page->addSubview(image);
        scrollView_->addSubview(page);
        pages_.push_back(page);
    }
    // Tag 10001 gives page 2, so at width 320 the pager goes to offset 640.
    page_ = clickTag - 9999;
    scrollView_->setContentOffset({static_cast<double>(page_) * w, 0}, true);
}

void YMShowImageView::show(ui::View& background, std::function<void()> didFinish) {
    // The delegate is set here, once the browser is owned by a shared pointer.
    auto me = std::static_pointer_cast<YMShowImageView>(shared_from_this());
    scrollView_->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(me));
    for (auto& page : pages_) page->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(me));
    background.addSubview(me);
    removeImg_ = std::move(didFinish);
    ui::animate(0.4, [this] { setAlpha(1); });
}

// Does not remove the view itself, only calls the handler; before show() has stored one, nothing
// happens.
void YMShowImageView::disappear() {
    if (removeImg_) removeImg_();
}

std::shared_ptr<ui::ScrollView> YMShowImageView::pageView(long long index) const {
    if (index < 0 || static_cast<size_t>(index) >= pages_.size()) return nullptr;
    return pages_[static_cast<size_t>(index)];
}

// The visible size shrinks by the scale: a 320 by 568 page at 1.9 gives about 168.4 by 298.9, so
// centre (100, 200) puts the origin near (15.8, 50.5). The scale must not be zero, and the result
// is not clamped to the page.
gfx::Rect YMShowImageView::zoomRectForScale(double scale, gfx::Point center, const ui::ScrollView& scrollView) {
    const gfx::Size size{scrollView.frame().size.width / scale, scrollView.frame().size.height / scale};
    return {{center.x - size.width / 2, center.y - size.height / 2}, size};
}

void YMShowImageView::changeBig(gfx::Point location) {
    auto page = pageView(page_);
    if (page) {
        // True means the next double tap zooms in.
        if (doubleClick_)
            page->zoomToRect(zoomRectForScale(kDoubleTapScale, location, *page), true);
        else
            page->zoomToRect(page->frame(), true);
    }
    doubleClick_ = !doubleClick_;
}

std::shared_ptr<ui::View> YMShowImageView::viewForZoomingInScrollView(ui::ScrollView& scrollView) {
    if (&scrollView == scrollView_.get()) return nullptr;
    // Page tag 102 leads to image tag 1002; 900 is the gap between the two tag bases.
    ui::View* image = scrollView.viewWithTag(scrollView.tag() + 900);
    return image ? image->shared_from_this() : nullptr;
}

// Pages share this delegate, so a zoomed page's own glide ends here too. The index is therefore
// read from the pager, not the argument: offset 640 at width 320 is page 2.
void YMShowImageView::scrollViewDidEndDecelerating(ui::ScrollView&) {
    const double w = selfFrame_.size.width;
    if (w <= 0) return;
    page_ = static_cast<long long>(scrollView_->contentOffset().x / w);
    // pageView() returns null past either end, so the first and last pages need no special case.
    // doubleClick_ is left as it was.
    for (long long neighbour : {page_ + 1, page_ - 1})
        if (auto p = pageView(neighbour); p && p->zoomScale() != 1) p->setZoomScale(1);
}

}  // namespace classcircle
