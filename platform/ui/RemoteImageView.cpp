/*
 * Passes the view and its placeholder to RemoteImage, which also remembers the address.
 */
#include "platform/ui/RemoteImageView.h"

#include "platform/ui/RemoteImage.h"

namespace ui {

void RemoteImageView::setImageURL(const std::string& address, ImageCache& cache) {
    // The view must already be owned by a shared_ptr.
    RemoteImage::setImage(std::static_pointer_cast<ImageView>(shared_from_this()), address, placeholder_, cache);
}

std::string RemoteImageView::imageURL() const { return RemoteImage::addressOf(*this); }

}  // namespace ui
