// KWImagePickerViewController: the photo grid of one album in the chat's album
// picker: four square thumbnails to a row, up to nine marked at once (a tenth mark is
// refused with an alert), a bottom bar with the full-image switch and Send, and a
// long press that shows the pressed photo over the whole screen until a tap. Send
// hands the marked photos' full-screen pictures and the switch to the delegate and
// closes the picker's whole stack.
//
// Built on the platform's photo grid (its assets and thumbnails); made with
// imagePickerViewController() and pushed by the album list. Main thread only; the
// delegate is held weakly.
#pragma once

#include <memory>
#include <vector>

#include "platform/media/PhotoGridScreen.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"

class KWImagePickerViewController;

class KWImagePickerViewControllerDelegate {
public:
    virtual ~KWImagePickerViewControllerDelegate() = default;
    // Optional: false means "not implemented".
    virtual bool imagePickerViewController(KWImagePickerViewController&,
                                           const std::vector<std::shared_ptr<gfx::Image>>& /*selectedImages*/,
                                           bool /*isSendFullImage*/) {
        return false;
    }
};

class KWImagePickerViewController : public media::PhotoGridScreen {
public:
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr long kMaximumMarks = 9;
    static constexpr double kInset = 5, kSpacing = 5, kBarHeight = 40, kButtonHeight = 33, kFullImageWidth = 60;
    static constexpr double kPreviewPressDuration = 0.15;
    // Tags scripts find the bar's buttons by.
    static constexpr int kSendTag = 1150, kFullImageTag = 1151, kPreviewTag = 1152;
    // Photo tiles carry 1160 + their index, for the first 30.
    static constexpr int kFirstPhotoTag = 1160, kTaggedPhotos = 30;

    static std::shared_ptr<KWImagePickerViewController> imagePickerViewController();
    KWImagePickerViewController();
    std::string className() const override { return "KWImagePickerViewController"; }

    std::weak_ptr<KWImagePickerViewControllerDelegate> delegate;
    const std::vector<std::shared_ptr<media::Asset>>& photos() const { return assets(); }
    void setPhotos(std::vector<std::shared_ptr<media::Asset>> photos) { setAssets(std::move(photos)); }
    const std::shared_ptr<ui::ImageView>& ivPreview() const { return preview_; }
    const std::shared_ptr<ui::View>& toolBar() const { return toolBar_; }
    const std::shared_ptr<ui::Button>& btnFullImage() const { return fullImage_; }
    const std::shared_ptr<ui::Button>& btnSend() const { return send_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void dismissCurrentModelViewController();

    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& cv,
                                                                   const ui::IndexPath& p) override;
    std::optional<bool> shouldSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) override { return true; }
    void didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) override;
    std::optional<gfx::EdgeInsets> insetForSectionAtIndex(ui::CollectionView&, long) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(ui::CollectionView&, long) override { return kSpacing; }
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&, long) override {
        return kSpacing;
    }
    std::optional<gfx::Size> sizeForItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) override;
    std::optional<gfx::Size> referenceSizeForFooterInSection(ui::CollectionView&, long) override;
    void scrollViewDidScroll(ui::ScrollView&) override;

    void btnFullImageCliced();
    void btnSendCliced();
    void onLongTapForPreview(ui::GestureRecognizer& gesture);
    void showPreviewAtIndexPath(const ui::IndexPath& path);
    void onTapPreview();

private:
    void placeToolBar();

    std::shared_ptr<ui::ImageView> preview_;
    std::shared_ptr<ui::View> toolBar_;
    std::shared_ptr<ui::Button> fullImage_, send_;
};
