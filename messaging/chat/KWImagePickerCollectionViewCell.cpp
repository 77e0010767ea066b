/*
 * Shows a thumbnail with a small mark over it, and swaps the mark's picture whenever the cell's
 * selected state is set.
 */
#include "messaging/chat/KWImagePickerCollectionViewCell.h"

#include "messaging/kit/KWKitUtility.h"

namespace {

std::shared_ptr<gfx::Image> markImage(bool selected) {
    return KWKitUtility::imageNamed(selected ? "selected" : "deselect", "Kestwin.bundle");
}

}  // namespace

KWImagePickerCollectionViewCell::KWImagePickerCollectionViewCell() {
    imageView_ = std::make_shared<ui::ImageView>(bounds());
    imageView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    imageView_->setClipsToBounds(true);
    addSubview(imageView_);
    selectImage_ = std::make_shared<ui::ImageView>(markImage(false));
    selectImage_->setAlpha(kMarkAlpha);
    // Added after the thumbnail, so the mark is drawn over it.
    addSubview(selectImage_);
    // The mark touches the bottom and right edges, whatever size the grid gives.
    constraints().addVisualFormat("V:[_selectImage(22)]-0-|", {}, {{"_selectImage", selectImage_}});
    constraints().addVisualFormat("H:[_selectImage(22)]-0-|", {}, {{"_selectImage", selectImage_}});
}

// The base class gets the state first. The mark is then set for either value, so a reused cell
// that is set unselected loses its old mark.
void KWImagePickerCollectionViewCell::setSelected(bool selected) {
    ui::CollectionViewCell::setSelected(selected);
    selectImage_->setImage(markImage(selected));
}
