// KWAlbumListViewController: the first screen of the chat's album picker: one row per
// album of the photo library ("name (count)" beside the poster), in the order its
// presenter filled libraryList. A tap opens the album's photo grid
// (KWImagePickerViewController); the grid's Send comes back here and goes on to the
// delegate with the pictures and the full-image flag. Cancel closes the whole stack.
//
// Lives in the navigation controller that the chat screen presents; main thread only;
// the delegate is held weakly.
#pragma once

#include <memory>
#include <vector>

#include "messaging/chat/KWImagePickerViewController.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/TableViewController.h"

class KWAlbumListViewController;

class KWAlbumListViewControllerDelegate {
public:
    virtual ~KWAlbumListViewControllerDelegate() = default;
    virtual void albumListViewController(KWAlbumListViewController& list,
                                         const std::vector<std::shared_ptr<gfx::Image>>& selectedImages,
                                         bool isSendFullImage) = 0;
};

class KWAlbumListViewController : public ui::TableViewController, public KWImagePickerViewControllerDelegate {
public:
    static constexpr const char* kCellIdentifier = "album.cell.reuse.index";
    static constexpr double kRowHeight = 65;

    KWAlbumListViewController();
    std::string className() const override { return "KWAlbumListViewController"; }

    std::weak_ptr<KWAlbumListViewControllerDelegate> delegate;
    std::vector<std::shared_ptr<media::AssetsGroup>> libraryList;

    void viewDidLoad() override;
    void dismissCurrentModelViewController();
    // The list has no back: a desktop's escape does what its "取消" does.
    bool closeOverlay() override {
        dismissCurrentModelViewController();
        return true;
    }

    long numberOfRowsInSection(ui::TableView&, long) override { return static_cast<long>(libraryList.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

    bool imagePickerViewController(KWImagePickerViewController& picker,
                                   const std::vector<std::shared_ptr<gfx::Image>>& selectedImages,
                                   bool isSendFullImage) override;
};
