/*
 * Stores the bar items of a navigation item and reports each change through changed(), which runs
 * the handler of a bar showing it. The unnamed animation flag has no effect.
 */
#include "platform/ui/NavigationItem.h"

namespace ui {

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool) {
    // Replaces the whole side; a null item leaves it empty, which on the left makes room for the
    // back button.
    left_.clear();
    if (item) left_.push_back(std::move(item));
    changed();
}

void NavigationItem::setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    left_ = std::move(items);
    changed();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool) {
    right_.clear();
    if (item) right_.push_back(std::move(item));
    changed();
}

void NavigationItem::setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    right_ = std::move(items);
    changed();
}

void NavigationItem::setHidesBackButton(bool hides, bool) {
    hidesBackButton_ = hides;
    changed();
}

}  // namespace ui
