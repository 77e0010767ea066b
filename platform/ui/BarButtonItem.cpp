/*
 * Makes bar items through four factories, each of which fills in a default item and leaves the
 * other fields at their initial values. The fields are written directly, so no change notice is
 * sent while an item is built.
 */
#include "platform/ui/BarButtonItem.h"

namespace ui {

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, BarButtonItemStyle style, Action action) {
    auto item = std::make_shared<BarButtonItem>();
    item->title_ = std::move(title);
    item->style_ = style;
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(std::shared_ptr<gfx::Image> image, BarButtonItemStyle style,
                                                        Action action) {
    auto item = std::make_shared<BarButtonItem>();
    item->image_ = std::move(image);
    item->style_ = style;
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view) {
    auto item = std::make_shared<BarButtonItem>();
    // No action is set, so trigger() does nothing until setAction() gives one.
    item->customView_ = std::move(view);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withSystemItem(BarButtonSystemItem system, Action action) {
    auto item = std::make_shared<BarButtonItem>();
    item->systemItem_ = system;
    item->action_ = std::move(action);
    // Done and Save take the Done style; the other system items stay Plain.
    switch (system) {
        case BarButtonSystemItem::Done:
            item->title_ = "Done";
            item->style_ = BarButtonItemStyle::Done;
            break;
        case BarButtonSystemItem::Cancel:
            item->title_ = "Cancel";
            break;
        case BarButtonSystemItem::Edit:
            item->title_ = "Edit";
            break;
        case BarButtonSystemItem::Save:
            item->title_ = "Save";
            item->style_ = BarButtonItemStyle::Done;
            break;
        case BarButtonSystemItem::Add:
            item->title_ = "+";
            break;
        // Spaces and None keep an empty title, so systemItem() is what tells them apart.
        default:
            break;
    }
    return item;
}

}  // namespace ui
