// RemoteImage: shows an image loaded by address in an image view through the image
// cache (which reads and decodes off the main queue). The view shows `placeholder` at once (also for an empty address, and it
// stays after a failure) unless the image is already in memory; when the view has
// been given another address, or has gone, by the time a load finishes, that result
// is dropped. The view is held weakly. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/ImageView.h"

namespace ui {

class RemoteImage {
public:
    static void setImage(const std::shared_ptr<ImageView>& view, const std::string& address,
                         std::shared_ptr<gfx::Image> placeholder, ImageCache& cache = ImageCache::shared());
    // The address last given to `view` ("" when none).
    static std::string addressOf(const ImageView& view);
};

}  // namespace ui
