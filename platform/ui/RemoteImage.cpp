/*
 * Loads images into views and drops results that come too late. A table records the newest address
 * asked for by each view, and a finishing load compares its own address with that record before
 * touching the view.
 */
#include "platform/ui/RemoteImage.h"

#include <unordered_map>

namespace ui {

namespace {

struct Wanted {
    std::weak_ptr<ImageView> view;
    std::string address;
};

// What each view was last asked to show, by view. Entries of views that have gone are
// swept on the next call.
std::unordered_map<const ImageView*, Wanted>& wanted() {
    // Allocated once and not destroyed, so it stays usable during program exit.
    static auto* table = new std::unordered_map<const ImageView*, Wanted>();
    return *table;
}

void sweep() {
    auto& table = wanted();
    // erase() returns the next entry, so the loop goes on without using a removed iterator.
    for (auto it = table.begin(); it != table.end();) it = it->second.view.expired() ? table.erase(it) : std::next(it);
}

}  // namespace

void RemoteImage::setImage(const std::shared_ptr<ImageView>& view, const std::string& address,
                           std::shared_ptr<gfx::Image> placeholder, ImageCache& cache) {
    if (!view) return;
    sweep();
    // Recorded before any early return, so even an empty address or a cached image makes earlier
    // loads stale.
    wanted()[view.get()] = Wanted{view, address};
    if (address.empty()) {
        view->setImage(std::move(placeholder));
        return;
    }
    if (auto image = cache.cachedImage(address)) {
        view->setImage(std::move(image));
        return;
    }
    view->setImage(std::move(placeholder));
    std::weak_ptr<ImageView> weak = view;
    cache.load(address, [weak, address](std::shared_ptr<gfx::Image> image) {
        auto target = weak.lock();
        if (!target || !image || addressOf(*target) != address) return;
        target->setImage(std::move(image));
    });
}

std::string RemoteImage::addressOf(const ImageView& view) {
    auto it = wanted().find(&view);
    // An expired entry counts as none, since a new view may occupy the address of a gone one.
    return it == wanted().end() || it->second.view.expired() ? std::string() : it->second.address;
}

}  // namespace ui
