// ReleaseNewTitleViewController: the post composer: the type row, the text (at most
// 140 UTF-16 units, no line breaks, its count shown under it) and up to six pictures. "发布" checks them,
// packs the post folder ("NewMes.json" and the numbered PNGs) into a zip with
// "msg.json" and the pictures, and uploads it; any server reply closes the composer.
// A post whose packing fails is not sent, and a second "发布" while one is uploading
// is ignored. Pushed by the feed; main thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/media/MultiImagePickerController.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "frame/Session.h"

namespace classcircle {

class ReleaseNewTitleViewController : public ui::ViewController,
                                      public ui::TextViewDelegate,
                                      public ui::ActionSheetDelegate,
                                      public media::MultiImagePickerControllerDelegate {
public:
    static constexpr size_t kMaxUnits = 140;
    static constexpr size_t kMaxPictures = 6;

    ReleaseNewTitleViewController() = default;
    std::string className() const override { return "ReleaseNewTitleViewController"; }
    void viewDidLoad() override;

    void ReleaseMesage();
    void BackToPre();
    // "完成" on the keyboard's toolbar, and a tap anywhere on the screen: the keyboard goes.
    void pickerDoneClicked();
    void HideKeyBoard();
    void RadioButton(int tag);
    // A picture the picker's photo arrived with; the seventh and later are refused
    // with the "最大只能选6张" alert.
    void addPicture(std::shared_ptr<gfx::Image> image);
    void PicPress(int index);
    // Opens the photo picker (nothing preselected, at most six in one choice).
    void PicPicked();
    void didFinishPickingAssets(media::MultiImagePickerController& picker,
                                const std::vector<std::shared_ptr<media::Asset>>& assets) override;
    void didCancel(media::MultiImagePickerController& picker) override;
    // The library the picker and the look-ups use (the device's by default).
    void setPhotoLibrary(std::shared_ptr<media::PhotoLibrary> library) { library_ = std::move(library); }
    void RefreshPicView();

    // The text rule: current + replacement <= 140 units (the replaced range is not
    // subtracted) and no line break in the replacement.
    static bool acceptsChange(std::u16string_view current, std::u16string_view replacement);
    bool shouldChangeTextInRange(ui::TextView&, ui::TextRange range, const std::string& text) override;
    void textViewDidBeginEditing(ui::TextView&) override;
    void textViewDidEndEditing(ui::TextView&) override;
    void textViewDidChangeSelection(ui::TextView&) override;
    void actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, long index) override;

    // Writes the post folder and its zip; the zip's path, or nullopt when a step failed.
    std::optional<std::filesystem::path> packPost();
    // The class a post goes to: the selected class, or with none or all classes
    // selected the first of the parent's classes; none without a real class.
    std::optional<std::string> postClassId() const;

    int AdMesType() const { return AdMesType_; }
    const std::string& AdMesContent() const { return AdMesContent_; }
    const std::vector<std::shared_ptr<gfx::Image>>& AdMesPicArr() const { return AdMesPicArr_; }
    const std::shared_ptr<ui::TextView>& InPutWords() const { return InPutWords_; }
    const std::shared_ptr<ui::Label>& countLabel() const { return count_; }
    const std::shared_ptr<ui::ScrollView>& PicScroller() const { return PicScroller_; }
    const std::shared_ptr<ui::Button>& AdPicButton() const { return AdPicButton_; }
    const std::vector<std::shared_ptr<ui::Button>>& typeButtons() const { return typeButtons_; }
    bool isUploading() const { return uploading_; }

private:
    frame::HeldSession session_{frame::Session::current()};  // the session it was made in; its work goes there
    void CommitMessage(const std::filesystem::path& zip);
    void UpdateBoound();

    int AdMesType_ = -1;
    std::string AdMesContent_;
    std::vector<std::shared_ptr<gfx::Image>> AdMesPicArr_;
    std::shared_ptr<ui::TextView> InPutWords_;
    std::shared_ptr<ui::Label> pText_;
    std::shared_ptr<ui::Label> count_;  // "n/140" under the text
    std::vector<std::shared_ptr<ui::Button>> typeButtons_;
    std::shared_ptr<ui::ScrollView> PicScroller_;
    std::shared_ptr<ui::Button> AdPicButton_;
    std::shared_ptr<media::PhotoLibrary> library_;
    std::vector<std::shared_ptr<media::Asset>> AdPicAssert_;
    bool uploading_ = false;
};

}  // namespace classcircle
