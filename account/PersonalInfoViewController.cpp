/*
 * Fills a table from the account reply and the session's parent record, and replaces the parent's
 * portrait. Each appearance sends a request whose accepted reply rebuilds rows_, person_ and the
 * table; the phone screens and the editor are then opened with what that reply left behind. A
 * portrait change runs through the picker, the library's asset, the crop editor and the upload,
 * with picker_, PicLib_ and editor_ held as members between those callbacks. The upload's reply
 * writes the new addresses into the session's parent, from which the portrait cell reads them, so
 * the table is reloaded after that write.
 */
#include "account/PersonalInfoViewController.h"

#include "account/ScreenChrome.h"

#include "account/BandPhoneViewController.h"
#include "account/ChangePhoneViewController.h"
#include "account/EditInfViewController.h"
#include "frame/AppNames.h"
#include "frame/Helper.h"
#include "frame/views/Common.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

namespace account {
namespace {

double fontSize() { return ui::Screen::main().isPad() ? 24 : 18; }

}  // namespace

void PersonalInfoViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle("个人信息");
    view()->setBackgroundColor(gfx::Color::white());
    setBackButton(*this, [this] { BackToPre(); });
    auto edit = std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect{0, 6, 67, 23});
    auto label = std::make_shared<ui::Label>(gfx::Rect{0, 0, 65, 22});
    label->setText("编辑");
    label->setTextAlignment(gfx::TextAlignment::Right);
    label->setTextColor(gfx::Color::white());
    label->setFont(gfx::Font::systemFont(fontSize()));
    edit->addSubview(label);
    edit->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { Editinf(); });
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withCustomView(edit));

    table_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
    // shared_from_this needs a screen already held by a shared_ptr, so this cannot move into a
    // constructor. It yields the base type, hence the cast to this class before the casts to the
    // two table interfaces.
    auto self = std::static_pointer_cast<PersonalInfoViewController>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    insetBelowBars(*table_);
    view()->addSubview(table_);
}

void PersonalInfoViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Asking here and not in viewDidLoad means that coming back from the editor or a phone screen
    // fetches the values again.
    InitData();
}

void PersonalInfoViewController::InitData() {
    sendAccountRequest(
        *session_, frame::AppServerRequest{.action = "StudentInfo.action", .command = "getCellPhoneAndRelatedInfo"},
        *this, [](PersonalInfoViewController& self, const AccountReply& reply) { self.informationReply(reply); });
}

void PersonalInfoViewController::informationReply(const AccountReply& reply) {
    // A reply that handleCommon has dealt with, or one that is not ok, leaves the rows, person_
    // and bandPhone_ of the previous reply in place.
    if (reply.handleCommon(*session_) || !reply.ok()) return;
    const PersonInfMode p = PersonInfMode::fromReply(reply.body);
    person_ = p;
    if (p.cellPhone && !p.cellPhone->empty()) bandPhone_ = p.cellPhone;
    // The rows are rebuilt from nothing, or each appearance would append another twelve. Their
    // order is a contract: didSelectRowAtIndexPath and heightForRowAtIndexPath go by position,
    // with the portrait at 0 and the phone at 2.
    rows_.clear();
    // For this row the content is the name of the bundled picture shown while the parent has no
    // portrait address.
    rows_.push_back(StuInfMode::InitItem("头像", "thumbPortraitUrl", "icon01.png", false, "图片"));
    // The name comes from the session's parent, not from the reply.
    rows_.push_back(StuInfMode::InitItem("姓名", "userName", session_->parent().userName(), false, "字符"));
    // An absent number and an empty one both show as "未绑定"; the field in p itself is not changed,
    // so person_ keeps what the server sent.
    rows_.push_back(StuInfMode::InitItem(
        "手机号", "cellPhone", p.cellPhone.value_or("").empty() ? std::optional<std::string>("未绑定") : p.cellPhone,
        false, "字符"));
    // Titles and values here pair with keys by index, so an entry added, removed or moved in one
    // array must be matched in the other. Index 0 becomes table row 3, after the three rows above:
    // "爸爸" is index 2, takes the key "fatherPhone" and lands in row 5. The pointers refer to the
    // local p and are used only before it goes.
    const std::pair<const char*, const std::optional<std::string>*> rest[] = {
        {"主号码", &p.mainPhone},  {"生日", &p.birthDay},     {"爸爸", &p.fatherPhone},
        {"妈妈", &p.motherPhone},  {"爷爷", &p.fFatherPhone}, {"奶奶", &p.fMotherPhone},
        {"外公", &p.mFatherPhone}, {"外婆", &p.mMotherPhone}, {"其他", &p.other}};
    const char* keys[] = {"mainPhone",    "birthDay",     "fatherPhone",  "motherPhone", "fFatherPhone",
                          "fMotherPhone", "mFatherPhone", "mMotherPhone", "other"};
    for (size_t i = 0; i < std::size(rest); ++i)
        rows_.push_back(StuInfMode::InitItem(rest[i].first, keys[i], *rest[i].second, false, "字符"));
    table_->reloadData();
}

// This is zero until the first accepted reply, so the table starts out empty.
long PersonalInfoViewController::numberOfRowsInSection(ui::TableView&, long) { return static_cast<long>(rows_.size()); }

std::optional<double> PersonalInfoViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    // Rows scale with the screen: in a view 568 points high the portrait row gets 68.16 and each
    // other row 47.144.
    return view()->bounds().height() * (path.row == 0 ? 0.12 : 0.083);
}

std::shared_ptr<ui::TableViewCell> PersonalInfoViewController::cellForRowAtIndexPath(ui::TableView&,
                                                                                     const ui::IndexPath& path) {
    // A new cell is made on every call, so no accessory picture or text is left over from another
    // row.
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "PersonalInf");
    const auto& item = *rows_.at(static_cast<size_t>(path.row));
    const frame::Helper& helper = session_->parent();
    // The portrait row is recognised by its title, which must stay the same text as in
    // informationReply.
    if (item.Item == "头像") {
        auto image = std::make_shared<ui::ImageView>(gfx::Rect{0, 0, 30, 30});
        image->setTag(kPortraitTag);
        // Without a portrait address the bundled picture is shown and also becomes picked_;
        // otherwise the thumbnail is loaded from its address and picked_ is left alone.
        if (helper.portraitUrl().value_or("").empty()) {
            image->setImage(gfx::Image::named(item.Content.value_or("")));
            picked_ = image->image();
        } else {
            ui::RemoteImage::setImage(image, helper.thumbPortraitUrl().value_or(""), nullptr);
        }
        cell->setAccessoryView(image);
    } else {
        cell->detailTextLabel()->setText(item.Content.value_or(""));
        cell->detailTextLabel()->setFont(gfx::Font::systemFont(fontSize()));
    }
    cell->textLabel()->setText(item.Item);
    cell->textLabel()->setFont(gfx::Font::systemFont(fontSize()));
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    return cell;
}

void PersonalInfoViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    if (path.row == 0)
        PicPicker();
    else if (path.row == 2)
        BandingPhone();
}

void PersonalInfoViewController::BandingPhone() {
    auto nav = navigationController();
    if (!nav) return;
    // A known number leads to the change screen, which is given that number before it is pushed;
    // otherwise the bind screen opens. "未绑定" is the row's placeholder and must not be taken for a
    // number.
    if (bandPhone_ && !bandPhone_->empty() && *bandPhone_ != "未绑定") {
        auto change = std::make_shared<ChangePhoneViewController>();
        change->OldPhone(*bandPhone_);
        nav->pushViewController(change, true);
    } else {
        nav->pushViewController(std::make_shared<BandPhoneViewController>(), true);
    }
}

void PersonalInfoViewController::Editinf() {
    auto editor = std::make_shared<EditInfViewController>();
    // person_ is still empty when no reply has been accepted yet, and it is handed over in that
    // state.
    editor->InitInf(person_);
    if (auto nav = navigationController()) nav->pushViewController(editor, true);
}

void PersonalInfoViewController::BackToPre() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

// --- the portrait -------------------------------------------------------------------------

void PersonalInfoViewController::PicPicker() {
    picker_ = std::make_shared<media::ImagePickerController>(media::ImagePickerController::SourceType::PhotoLibrary);
    picker_->allowsEditing = false;
    picker_->setDelegate(std::static_pointer_cast<PersonalInfoViewController>(shared_from_this()));
    presentViewController(picker_, true);
    PicLib_ = media::PhotoLibrary::shared();
    editor_ = std::make_shared<DemoImageEditor>();
    // This screen owns the editor and the editor keeps the callback, so capturing a strong pointer
    // here would form a cycle and neither would be freed.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    editor_->setDoneCallback([weak](std::shared_ptr<gfx::Image> image, bool canceled) {
        if (auto self = std::static_pointer_cast<PersonalInfoViewController>(weak.lock()))
            self->editorDone(std::move(image), canceled);
    });
}

void PersonalInfoViewController::didFinishPickingMedia(media::ImagePickerController&, const media::PickedMedia& media) {
    // The photo is looked up by its reference URL; a pick without one goes no further and the
    // picker stays open.
    if (!PicLib_ || !media.referenceURL) return;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The image pointer is copied because media is only a reference, while the lookup may answer
    // after this method has returned. The weak pointer likewise lets a late answer find the screen
    // gone and do nothing.
    auto original = media.originalImage;
    PicLib_->assetForURL(
        *media.referenceURL,
        [weak, original](std::shared_ptr<media::Asset> asset) {
            auto self = std::static_pointer_cast<PersonalInfoViewController>(weak.lock());
            if (!self) return;
            if (!asset) {
                LOG_WARN("portrait: the picked photo is not in the library");
                return;
            }
            self->showEditor(original, asset);
        },
        [](const base::Error& error) { LOG_WARN("portrait: the library cannot give the photo: " << error.message); });
}

// The editor works on the picker's full image and takes only its preview from the asset. It is
// pushed onto the picker's own navigation stack, so dismissing the picker removes both.
void PersonalInfoViewController::showEditor(std::shared_ptr<gfx::Image> original,
                                            const std::shared_ptr<media::Asset>& asset) {
    if (!editor_ || !picker_) return;
    editor_->setSourceImage(std::move(original));
    editor_->setPreviewImage(asset->aspectRatioThumbnail());
    editor_->reset(false);
    picker_->pushViewController(editor_, true);
    picker_->setNavigationBarHidden(true, false);
}

void PersonalInfoViewController::editorDone(std::shared_ptr<gfx::Image> image, bool canceled) {
    // A cancelled edit, or one that yields no image, uploads nothing and keeps the old portrait;
    // either way the picker closes.
    if (!canceled && image) {
        picked_ = image;
        UpLoadImage(image);
        table_->reloadData();
    }
    dismissPicker();
}

void PersonalInfoViewController::didCancel(media::ImagePickerController&) { dismissPicker(); }

// Both the editor's end and the picker's cancel arrive here, and a picker that is not being
// presented is left as it is.
void PersonalInfoViewController::dismissPicker() {
    // The picker is presented from the navigation controller; it dismisses itself.
    if (picker_ && picker_->presentingViewController()) picker_->dismissViewController(true);
}

void PersonalInfoViewController::UpLoadImage(const std::shared_ptr<gfx::Image>& image) {
    // The spinner is the session's: its end, whichever way it comes, takes it down
    // with the upload.
    ui::ProgressHUD::showWithStatus(kUploading);
    uploading_ = session_->show([] { ui::ProgressHUD::dismissIfShowing(kUploading); });
    // The server has always been sent PNG bytes under the JPEG name and type.
    const frame::AppServerRequest request{
        .action = "Common.action",
        .command = "submitPortraitFile",
        .method = frame::AppServerRequest::Method::PostMultipart,
        .query = {{"useUploadFile", "1"}},
        .file = net::MultipartFile{"uploadFile", "img.jpg", "image/jpeg", std::nullopt, image->pngData().value_or("")},
        .accepted = {"application/json", "text/json", "text/javascript", "text/html", "application/zip"}};
    request.send(*session_, std::static_pointer_cast<PersonalInfoViewController>(shared_from_this()),
                 [](PersonalInfoViewController& self, const frame::AppServerReply& reply) {
                     // The hold on the spinner is given up before either branch puts its own
                     // result in the overlay.
                     self.uploading_.release();
                     // Only a failed request is reported here. A refusal by the server arrives as
                     // a normal body and is told apart by its code in handleUploadReply.
                     if (reply.failed())
                         ui::ProgressHUD::showErrorWithStatus(reply.error.localizedDescription());
                     else
                         self.handleUploadReply(reply.body);
                 });
}

void PersonalInfoViewController::handleUploadReply(const std::string& body) {
    const auto reply = frame::AppServerReply::fromBody(body);
    const base::Json& json = reply.json;
    if (!reply.ok()) {
        ui::ProgressHUD::showErrorWithStatus(reply.code);
        return;
    }
    // The new portrait is the parent's of the session that sent it.
    session_->updateParent([&json](frame::HelperRecord& parent) {
        // Both addresses are replaced together. If the reply lacks "portraitUrl", the stored one
        // is cleared too and the portrait row goes back to the bundled picture.
        parent.portraitUrl = base::stringValue(json, "portraitUrl");
        parent.thumbPortraitUrl = base::stringValue(json, "thumbPortraitUrl");
    });
    // table_ is null until viewDidLoad has run. The reload and the notification come after the
    // parent's update, so that whoever redraws in response reads the new addresses.
    if (table_) table_->reloadData();
    base::NotificationCenter::shared().post(frame::note::kRefreshPortrait);
    ui::ProgressHUD::dismiss();
}

}  // namespace account
