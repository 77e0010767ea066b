/*
 * Lists the library's albums as table rows and hands a tapped one to onOpen. viewDidLoad asks the
 * library for its groups once; they arrive through a posted callback, one call per group and then
 * a null that ends the list, and only that null fills albums_ and reloads the table. A row asks
 * its group for count and poster as its cell is made, so viewWillAppear needs no more than a
 * reload. The callbacks hold the screen weakly and do nothing once it is gone.
 */
#include "platform/media/PhotoAlbumsScreen.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace media {

PhotoAlbumsScreen::PhotoAlbumsScreen(std::shared_ptr<PhotoLibrary> library, AssetsFilter filter)
    : library_(std::move(library)), filter_(filter) {
    setTitle("照片");
    setEdgesForExtendedLayout(ui::RectEdgeNone);  // rows start below the bar
}

void PhotoAlbumsScreen::viewDidLoad() {
    tableView()->setTableFooterView(std::make_shared<ui::View>());  // no empty rows under the albums
    std::weak_ptr<PhotoAlbumsScreen> weak = std::static_pointer_cast<PhotoAlbumsScreen>(shared_from_this());
    std::vector<std::shared_ptr<AssetsGroup>> found;
    // found lives inside the callback object, which the library calls again for each group, so the
    // groups gather there from call to call until the closing null.
    library_->enumerateGroups(
        AssetsGroup::All,
        [weak, found](std::shared_ptr<AssetsGroup> g) mutable {
            auto self = weak.lock();
            if (!self) return;
            if (g) {
                // Set before any row is made, because the count and the poster both pass through
                // the group's filter.
                g->setAssetsFilter(self->filter_);
                // The saved photos lead the list, the user's albums follow.
                if (g->type() == AssetsGroup::SavedPhotos)
                    found.insert(found.begin(), g);
                else
                    found.push_back(g);
                return;
            }
            self->albums_ = found;
            self->tableView()->reloadData();
        },
        [weak](const base::Error&) {
            auto self = weak.lock();
            if (!self) return;
            self->denied_ = true;
            auto label = std::make_shared<ui::Label>(gfx::Rect{20, 140, self->view()->bounds().size.width - 40, 60});
            label->setText(kNoAccessText);
            label->setNumberOfLines(0);
            label->setTextAlignment(gfx::TextAlignment::Center);
            label->setTextColor(gfx::Color::fromRGB(120, 120, 120));
            self->tableView()->addSubview(label);
        });
}

void PhotoAlbumsScreen::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    // The rows read each album's count and poster from the library as they are made.
    tableView()->reloadData();
}

long PhotoAlbumsScreen::numberOfRowsInSection(ui::TableView&, long) { return static_cast<long>(albums_.size()); }

std::shared_ptr<ui::TableViewCell> PhotoAlbumsScreen::cellForRowAtIndexPath(ui::TableView& table,
                                                                            const ui::IndexPath& p) {
    auto cell = table.dequeueReusableCell("album");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "album");
    const auto& album = albums_[static_cast<size_t>(p.row)];
    cell->textLabel()->setText(album->name() + " (" + std::to_string(album->numberOfAssets()) + ")");
    auto poster = album->posterImage();
    // A missing poster is set as null too, or a reused cell would go on showing another album's
    // picture. 56 points leave a small margin in the 60-point row.
    cell->imageView()->setImage(poster ? poster->resized({56, 56}) : nullptr);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

void PhotoAlbumsScreen::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) {
    table.deselectRowAtIndexPath(p, false);
    if (onOpen) onOpen(albums_[static_cast<size_t>(p.row)]);
}

}  // namespace media
