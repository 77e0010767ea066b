// The chat screen's photos: the album picker and the camera it presents from the
// plugin board, the image messages it sends for the chosen or taken pictures, and the
// preview a tap on a picture opens.
#include "messaging/chat/KWAssetHelper.h"
#include "messaging/chat/KWConversationViewController.h"
#include "messaging/chat/KWImagePreviewController.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Log.h"
#include "platform/media/PicturesFolder.h"
#include "platform/ui/NavigationController.h"

void KWConversationViewController::openSystemAlbum() {
    auto list = std::make_shared<KWAlbumListViewController>();
    list->delegate = std::static_pointer_cast<KWAlbumListViewControllerDelegate>(self());
    auto nav = std::make_shared<ui::NavigationController>(list);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    KWAssetHelper::shareAssetHelper().getGroupsWithALAssetsGroupType(
        media::AssetsGroup::All, [weak, list, nav](std::shared_ptr<media::AssetsGroup> group) {
            if (group) {
                LOG_INFO("album " + group->name());
                list->libraryList.insert(list->libraryList.begin(), group);
                return;
            }
            base::DispatchQueue::main()->async([weak, nav] {
                auto s = lockScreen(weak);
                if (!s) return;
                if (auto own = s->navigationController())
                    own->presentViewController(nav, true);
                else
                    s->presentViewController(nav, true);
            });
        });
}

void KWConversationViewController::albumListViewController(
    KWAlbumListViewController&, const std::vector<std::shared_ptr<gfx::Image>>& selectedImages, bool isSendFullImage) {
    sendPickedImages(selectedImages, isSendFullImage);
}

void KWConversationViewController::sendPickedImages(const std::vector<std::shared_ptr<gfx::Image>>& selectedImages,
                                                    bool isSendFullImage) {
    isTakeNewPhoto = false;
    // Every picture is handed to the client now: each is stored as a sending message
    // at once and goes out in the order picked whether or not the chat stays open (the
    // client keeps one conversation's pictures in line); a restart finds any that had
    // not gone out failed, with the resend mark.
    for (const auto& image : selectedImages) {
        auto content = KWImageMessage::messageWithImage(image);
        content->full = isSendFullImage;
        sendImageMessage(content, std::nullopt);
    }
}

bool KWConversationViewController::fileDropped(const std::filesystem::path& file) {
    if (media::PicturesFolder::kindOfName(file) != media::AssetType::Photo) return false;
    // The picture the album's grid would hand over for it: fitted to the screen.
    auto image = media::Asset("dropped", media::AssetType::Photo, file, 0).fullScreenImage();
    if (!image) {
        LOG_WARN("chat: the dropped file " << file.string() << " is no picture that reads");
        return false;
    }
    sendPickedImages({image}, false);
    return true;
}

void KWConversationViewController::presentImagePreviewController(const std::shared_ptr<KWMessageModel>& model) {
    auto preview = std::make_shared<KWImagePreviewController>();
    preview->messageModel = model;
    auto nav = std::make_shared<ui::NavigationController>(preview);
    if (auto own = navigationController())
        nav->navigationBar()->setBackgroundImage(own->navigationBar()->backgroundImage());
    presentViewController(nav, true);
}

void KWConversationViewController::openSystemCamera() {
    // Presented whether or not there is a camera: the picker itself says so then.
    auto picker = std::make_shared<media::ImagePickerController>(media::ImagePickerController::SourceType::Camera);
    curPicker = picker;
    picker->setDelegate(std::static_pointer_cast<media::ImagePickerControllerDelegate>(self()));
    presentViewController(picker, true);
}

void KWConversationViewController::didFinishPickingMedia(media::ImagePickerController& picker,
                                                         const media::PickedMedia& media) {
    picker.dismissViewController(true);
    curPicker.reset();
    if (!media.originalImage) return;
    isTakeNewPhoto = true;
    sendImageMessage(KWImageMessage::messageWithImage(media.originalImage), std::nullopt);
}

void KWConversationViewController::didCancel(media::ImagePickerController& picker) {
    picker.dismissViewController(true);
    curPicker.reset();
}
