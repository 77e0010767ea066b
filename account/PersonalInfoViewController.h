// PersonalInfoViewController: the personal information screen: a table of the
// portrait, the name, the bound mobile phone, the contact numbers and the birthday,
// asked of the server each time the screen is shown. The portrait row changes the
// portrait (library picker, crop editor, multipart upload of the PNG); the phone row
// opens the bind or the change screen; "编辑" opens the editor.
// Main thread only; the delegates of the picker are this screen.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/AccountReply.h"
#include "account/DemoImageEditor.h"
#include "account/PersonInfMode.h"
#include "account/StuInfMode.h"
#include "platform/media/ImagePickerController.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "frame/Session.h"

namespace account {

class PersonalInfoViewController : public ui::ViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public media::ImagePickerControllerDelegate {
public:
    // The portrait row's image, for tests and tours.
    static constexpr int kPortraitTag = 901;

    std::string className() const override { return "PersonalInfoViewController"; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    long numberOfRowsInSection(ui::TableView&, long) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForHeaderInSection(ui::TableView&, long) override { return 1; }
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

    void InitData();
    void BandingPhone();
    void Editinf();
    void BackToPre();

    // --- the portrait ---------------------------------------------------------------
    void PicPicker();
    void didFinishPickingMedia(media::ImagePickerController& picker, const media::PickedMedia& media) override;
    void didCancel(media::ImagePickerController& picker) override;
    // Uploads the cropped picture as the new portrait.
    void UpLoadImage(const std::shared_ptr<gfx::Image>& image);
    // The upload's reply: "errorCode" "0" takes the new addresses into the session
    // and posts "refreshpic"; anything else shows the code in the error overlay.
    void handleUploadReply(const std::string& body);

    // --- what tests look at ---------------------------------------------------------
    const std::vector<std::shared_ptr<StuInfMode>>& PesonalInf() const { return rows_; }
    const std::optional<PersonInfMode>& person() const { return person_; }
    const std::optional<std::string>& BandPhone() const { return bandPhone_; }
    const std::shared_ptr<ui::TableView>& PITableView() const { return table_; }
    const std::shared_ptr<gfx::Image>& PIImage() const { return picked_; }
    const std::shared_ptr<DemoImageEditor>& ImageEditor() const { return editor_; }
    const std::shared_ptr<media::ImagePickerController>& picker() const { return picker_; }

private:
    frame::HeldSession session_{frame::Session::current()};  // the session it was made in; its work goes there
    static constexpr const char* kUploading = "正在上传头像";
    frame::Session::Shown uploading_;  // the upload's spinner
    void informationReply(const AccountReply& reply);
    void showEditor(std::shared_ptr<gfx::Image> original, const std::shared_ptr<media::Asset>& asset);
    void editorDone(std::shared_ptr<gfx::Image> image, bool canceled);
    void dismissPicker();

    std::shared_ptr<ui::TableView> table_;
    std::vector<std::shared_ptr<StuInfMode>> rows_;
    std::optional<PersonInfMode> person_;
    std::optional<std::string> bandPhone_;
    std::shared_ptr<gfx::Image> picked_;
    std::shared_ptr<media::PhotoLibrary> PicLib_;
    std::shared_ptr<DemoImageEditor> editor_;
    std::shared_ptr<media::ImagePickerController> picker_;
};

}  // namespace account
