// KWImagePickerCollectionViewCell: one photo of the album grid: the thumbnail filling
// the cell and, in its bottom-right corner, the 22 x 22 mark that shows whether the
// photo is chosen. Made and reused by the grid's collection view; main thread only.
#pragma once

#include <memory>

#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/ImageView.h"

class KWImagePickerCollectionViewCell : public ui::CollectionViewCell {
public:
    static constexpr double kMarkSide = 22;
    static constexpr double kMarkAlpha = 0.65;

    KWImagePickerCollectionViewCell();
    std::string className() const override { return "KWImagePickerCollectionViewCell"; }

    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::ImageView>& selectImage() const { return selectImage_; }
    void setSelected(bool selected) override;

private:
    std::shared_ptr<ui::ImageView> imageView_, selectImage_;
};
