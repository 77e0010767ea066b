// RemoteImageView: an image view that shows the image at an address, for portraits
// and article pictures in the kit, chat and public-service screens. It shows its
// placeholder until the image arrives (and after a failure); the picture is read
// and decoded off the main queue by the image cache; a result that arrives after
// the view was given another address is dropped (RemoteImage). Owned by its
// superview; main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/ImageCache.h"
#include "platform/ui/ImageView.h"

namespace ui {

class RemoteImageView : public ImageView {
public:
    using ImageView::ImageView;
    std::string className() const override { return "RemoteImageView"; }

    const std::shared_ptr<gfx::Image>& placeholderImage() const { return placeholder_; }
    void setPlaceholderImage(std::shared_ptr<gfx::Image> image) { placeholder_ = std::move(image); }
    // Shows the placeholder, then the image at `address`.
    void setImageURL(const std::string& address, ImageCache& cache = ImageCache::shared());
    std::string imageURL() const;

private:
    std::shared_ptr<gfx::Image> placeholder_;
};

}  // namespace ui
