// ImageView: shows one image fitted by the view's content mode, or cycles through
// animation images while animating (the frame shown follows base::clock()). Like
// a phone's image view it takes no touches unless interaction is switched on.
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

namespace ui {

class ImageView : public View {
public:
    ImageView();
    explicit ImageView(const gfx::Rect& frame);
    // Sized to the image's natural size at the origin.
    explicit ImageView(std::shared_ptr<gfx::Image> image);
    std::string className() const override { return "ImageView"; }

    const std::shared_ptr<gfx::Image>& image() const { return image_; }
    void setImage(std::shared_ptr<gfx::Image> image);
    const std::shared_ptr<gfx::Image>& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::shared_ptr<gfx::Image> image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h);

    const std::vector<std::shared_ptr<gfx::Image>>& animationImages() const { return animationImages_; }
    void setAnimationImages(std::vector<std::shared_ptr<gfx::Image>> images) { animationImages_ = std::move(images); }
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double s) { animationDuration_ = s; }
    // 0 repeats forever.
    long long animationRepeatCount() const { return repeatCount_; }
    void setAnimationRepeatCount(long long n) { repeatCount_ = n; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const;
    // The image drawn now: the current animation frame while animating.
    std::shared_ptr<gfx::Image> displayedImage() const;

    gfx::Size sizeThatFits(gfx::Size size) const override;
    gfx::Size intrinsicContentSize() const override;
    void draw(cairo_t* cr, const gfx::Rect& rect) override;

protected:
    bool drawCutToCorners(cairo_t* cr) override;

private:
    std::shared_ptr<gfx::Image> image_;
    std::shared_ptr<gfx::Image> highlightedImage_;
    bool highlighted_ = false;
    std::vector<std::shared_ptr<gfx::Image>> animationImages_;
    double animationDuration_ = 0;
    long long repeatCount_ = 0;
    bool animating_ = false;
    double animationStart_ = 0;
};

}  // namespace ui
