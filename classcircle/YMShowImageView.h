// YMShowImageView: the full-screen picture browser of a post: one page per picture
// (page i a zooming scroll view tagged 100 + i around an image view tagged 1000 + i),
// swiped sideways, zoomed by pinching (1 to 4) or by double tap (x1.9 around the
// tap, then back to 1; one toggle for the whole browser), closed by a single tap
// that waits for the double tap to fail. The host shows it on a background view and
// removes it when told it is finished. Made by the feed; main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace classcircle {

class YMShowImageView : public ui::View, public ui::ScrollViewDelegate {
public:
    static constexpr int kPageTagBase = 100;
    static constexpr int kImageTagBase = 1000;
    static constexpr double kDoubleTapScale = 1.9;

    // `clickTag` is the tapped thumbnail's tag (9999 + its index in the post).
    YMShowImageView(const gfx::Rect& frame, long long clickTag, std::vector<std::string> pictures);
    std::string className() const override { return "YMShowImageView"; }

    // Adds the browser to `background`, fading it in over 0.4 s; `didFinish` is
    // called when a single tap closes it.
    void show(ui::View& background, std::function<void()> didFinish);
    void disappear();
    // Closes as the single tap does.
    bool closeOverlay() override {
        disappear();
        return true;
    }
    // The double tap at `location` (in the browser's coordinates).
    void changeBig(gfx::Point location);
    static gfx::Rect zoomRectForScale(double scale, gfx::Point center, const ui::ScrollView& scrollView);

    std::shared_ptr<ui::View> viewForZoomingInScrollView(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

    long long page() const { return page_; }
    bool doubleClick() const { return doubleClick_; }
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    std::shared_ptr<ui::ScrollView> pageView(long long index) const;
    const std::shared_ptr<ui::TapGestureRecognizer>& singleTap() const { return singleTap_; }
    const std::shared_ptr<ui::TapGestureRecognizer>& doubleTap() const { return doubleTap_; }

private:
    void configScrollView(long long clickTag);

    gfx::Rect selfFrame_;
    std::vector<std::string> pictures_;
    long long page_ = 0;
    bool doubleClick_ = true;
    std::function<void()> removeImg_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::vector<std::shared_ptr<ui::ScrollView>> pages_;
    std::shared_ptr<ui::TapGestureRecognizer> singleTap_;
    std::shared_ptr<ui::TapGestureRecognizer> doubleTap_;
};

}  // namespace classcircle
