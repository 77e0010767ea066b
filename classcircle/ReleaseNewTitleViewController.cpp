/*
 * Composes a class post from a type, a text and pictures, packs it into a zip and uploads it. The
 * controls write to AdMesType_, AdMesContent_ and AdMesPicArr_; ReleaseMesage checks these,
 * packPost writes them to a folder as JSON and PNG files and zips them, and CommitMessage sends
 * the zip. Pictures arrive asynchronously from the photo library through addPicture, and the
 * picture row is rebuilt after each change. uploading_ blocks a second publish while the folder is
 * in use.
 */
#include "classcircle/ReleaseNewTitleViewController.h"

#include <filesystem>

#include "frame/AppServerRequest.h"
#include "frame/ClassSelect.h"
#include "frame/FrameAlerts.h"
#include "frame/StringHelper.h"
#include "frame/views/PhotoAlbumManager.h"
#include "platform/base/Files.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "platform/base/Text.h"
#include "platform/base/zip/ZipWriter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/GestureRecognizer.h"
#include "frame/views/Palette.h"

namespace classcircle {

namespace {

// The position is the type number: it becomes the button tag, AdMesType_, the "type" field of the
// message and the name of the zip.
const char* const kTypeNames[] = {"照片", "课程表", "食谱"};

// The delegate is empty, so nothing reacts when the alert is closed.
void alert(const std::string& title, const std::string& message) {
    std::make_shared<ui::AlertView>(title, message, std::weak_ptr<ui::AlertViewDelegate>{}, "确定")->show();
}

}  // namespace

void ReleaseNewTitleViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle("发布新主题");
    // -1 stands for no choice yet; it matches no button tag, and ReleaseMesage refuses to publish
    // with it.
    AdMesType_ = -1;
    auto me = std::dynamic_pointer_cast<ReleaseNewTitleViewController>(shared_from_this());
    const double W = ui::Screen::main().bounds().size.width, H = ui::Screen::main().bounds().size.height;
    // Top offset that is added to the y of each view placed directly in the main view below.
    const double N = 64;

    auto publish = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    publish->setFrame({{0, 6}, {67, 23}});
    auto publishText = std::make_shared<ui::Label>(gfx::Rect{{0, 0}, {65, 22}});
    publishText->setText("发布");
    publishText->setTextAlignment(gfx::TextAlignment::Right);
    publishText->setFont(gfx::Font::systemFont(18));
    publishText->setTextColor(frame::palette::barYellow());
    publish->addSubview(publishText);
    publish->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { ReleaseMesage(); });
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withCustomView(publish));
    auto back = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    back->setFrame({{0, 0}, {30, 30}});
    back->setImage(gfx::Image::named("back.png"));
    back->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { BackToPre(); });
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(back));
    view()->setBackgroundColor(gfx::Color::white());
    // A tap anywhere hides the keyboard and still reaches the control under it.
    auto hide = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& g) {
        if (g.state() == ui::GestureRecognizer::Recognized) HideKeyBoard();
    });
    hide->setCancelsTouchesInView(false);
    view()->addGestureRecognizer(hide);

    auto typeLabel = std::make_shared<ui::Label>(gfx::Rect{{10, N + 10}, {120, 30}});
    typeLabel->setText("发布类别:");
    view()->addSubview(typeLabel);
    for (int i = 0; i < 3; ++i) {
        auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
        // The buttons are 80 wide with a gap of 5, so they start at x = 10, 95 and 180.
        button->setFrame({{10 + 85.0 * i, N + 45}, {80, 30}});
        button->setTag(i);
        button->setCornerRadius(5);
        button->setClipsToBounds(true);
        button->setTitle(kTypeNames[i]);
        button->setBackgroundImage(gfx::Image::named("Btn_redSelected.png"), ui::ControlStateSelected);
        button->addTarget(this, ui::ControlEventTouchUpInside, [this, i](ui::Control&) { RadioButton(i); });
        view()->addSubview(button);
        typeButtons_.push_back(button);
    }
    // Needs typeButtons_ filled and AdMesType_ set; it gives all three buttons their unselected
    // look.
    UpdateBoound();

    InPutWords_ = std::make_shared<ui::TextView>(gfx::Rect{{10, N + 85}, {W - 20, H * 0.25}});
    InPutWords_->setFont(gfx::Font::named("Times New Roman", 18));
    InPutWords_->setBackgroundColor(frame::palette::panelGrey());
    InPutWords_->setDelegate(std::static_pointer_cast<ui::TextViewDelegate>(me));
    // The text refuses line breaks, so this bar above the keyboard offers a visible way to finish
    // typing.
    auto toolbar = std::make_shared<ui::Toolbar>();
    toolbar->setItems({ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace),
                       ui::BarButtonItem::withTitle("完成", ui::BarButtonItemStyle::Bordered,
                                                    [this](ui::BarButtonItem&) { pickerDoneClicked(); })});
    toolbar->sizeToFit();
    InPutWords_->setInputAccessoryView(toolbar);
    // The placeholder is a label inside the text view, so the editing callbacks have to hide and
    // show it by hand.
    pText_ = std::make_shared<ui::Label>(gfx::Rect{{5, 0}, {120, 30}});
    pText_->setText("想说点什么...");
    pText_->setTextColor(gfx::Color::lightGray());
    InPutWords_->addSubview(pText_);
    view()->addSubview(InPutWords_);
    count_ = std::make_shared<ui::Label>(gfx::Rect{{W - 80, N + 85 + H * 0.25 + 2}, {70, 14}});
    count_->setFont(gfx::Font::systemFont(11));
    count_->setTextColor(gfx::Color::gray());
    count_->setTextAlignment(gfx::TextAlignment::Right);
    count_->setText("0/" + std::to_string(kMaxUnits));
    view()->addSubview(count_);

    PicScroller_ = std::make_shared<ui::ScrollView>(gfx::Rect{{20, N + 85 + H * 0.25 + 20}, {W - 40, W / 5}});
    // A starting size only; RefreshPicView replaces it with the real width of the row.
    PicScroller_->setContentSize({2 * W, W / 5});
    view()->addSubview(PicScroller_);
    AdPicButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    AdPicButton_->setFrame({{0, 0}, {W / 5, W / 5}});
    AdPicButton_->setBackgroundImage(gfx::Image::named("AdPic_But"));
    // Picture buttons carry tags from 0 up, so -1 marks the one button that RefreshPicView must
    // not remove.
    AdPicButton_->setTag(-1);
    AdPicButton_->addTarget(this, ui::ControlEventTouchDown, [this](ui::Control&) { PicPicked(); });
    PicScroller_->addSubview(AdPicButton_);
}

void ReleaseNewTitleViewController::BackToPre() {
    if (auto nav = navigationController()) nav->popViewController(false);
}

void ReleaseNewTitleViewController::pickerDoneClicked() {
    if (InPutWords_) InPutWords_->resignFirstResponder();
}

void ReleaseNewTitleViewController::HideKeyBoard() { pickerDoneClicked(); }

void ReleaseNewTitleViewController::RadioButton(int tag) {
    // Keeps AdMesType_ at -1 or a valid index of kTypeNames.
    if (tag < 0 || tag > 2) return;
    AdMesType_ = tag;
    UpdateBoound();
}

// Derives the look of every button from AdMesType_, so exactly the button with that tag is
// selected. The selected one shows its background image without a border, the others a thin border
// and black text.
void ReleaseNewTitleViewController::UpdateBoound() {
    for (const auto& b : typeButtons_) {
        const bool selected = b->tag() == AdMesType_;
        b->setSelected(selected);
        b->setBorderWidth(selected ? 0 : 1);
        b->setBorderColor(gfx::Color::fromRGB(243, 243, 245));
        b->setTitleColor(selected ? gfx::Color::white() : gfx::Color::black());
    }
}

// Refuses a text with any line break as a whole, pasted text included. Lengths are UTF-16 units,
// so an emoji such as 😀 counts as two. An empty replacement, as in a deletion, passes while the
// current text is within the limit.
bool ReleaseNewTitleViewController::acceptsChange(std::u16string_view current, std::u16string_view replacement) {
    if (replacement.find_first_of(u"\n\r\u2028\u2029") != std::u16string_view::npos) return false;
    return current.size() + replacement.size() <= kMaxUnits;
}

bool ReleaseNewTitleViewController::shouldChangeTextInRange(ui::TextView& tv, ui::TextRange, const std::string& text) {
    const std::u16string replacement = base::Text::toUtf16(text);
    // Tested here as well as in acceptsChange, because a line break must also close the keyboard,
    // while a text that is too long is merely refused.
    if (replacement.find_first_of(u"\n\r\u2028\u2029") != std::u16string::npos) {
        tv.resignFirstResponder();
        return false;
    }
    return acceptsChange(tv.textUtf16(), replacement);
}

void ReleaseNewTitleViewController::textViewDidBeginEditing(ui::TextView&) { pText_->setHidden(true); }

void ReleaseNewTitleViewController::textViewDidEndEditing(ui::TextView& tv) {
    AdMesContent_ = tv.text();
    // The placeholder comes back only if nothing was typed.
    pText_->setHidden(!AdMesContent_.empty());
}

// Keeps AdMesContent_ and the counter in step with the text view while the user is editing. The
// count uses the same UTF-16 units as acceptsChange, so it turns red exactly when no further
// character is accepted.
void ReleaseNewTitleViewController::textViewDidChangeSelection(ui::TextView& tv) {
    AdMesContent_ = tv.text();
    const size_t units = tv.textUtf16().size();
    count_->setText(std::to_string(units) + "/" + std::to_string(kMaxUnits));
    count_->setTextColor(units >= kMaxUnits ? gfx::Color::red() : gfx::Color::gray());
}

// Every picture enters through here, so this is where the limit on the whole post is kept; the
// picker limits only a single round of picking. With four pictures held and three more picked, two
// are added and the third raises the alert.
void ReleaseNewTitleViewController::addPicture(std::shared_ptr<gfx::Image> image) {
    if (!image) return;
    if (AdMesPicArr_.size() >= kMaxPictures) {
        alert("!!!", "最大只能选6张");
    } else {
        AdMesPicArr_.push_back(std::move(image));
    }
    RefreshPicView();
}

void ReleaseNewTitleViewController::PicPicked() {
    // Created on first use; a library that is already set is kept.
    if (!library_) library_ = media::PhotoLibrary::shared();
    auto picker = std::make_shared<media::MultiImagePickerController>(library_);
    picker->setDelegate(std::dynamic_pointer_cast<media::MultiImagePickerControllerDelegate>(shared_from_this()));
    picker->showsCancelButton = true;
    picker->allowsMultipleSelection = true;
    // Zero lets the user finish without having picked anything.
    picker->minimumNumberOfSelection = 0;
    // The full limit, whatever the post already holds; addPicture turns away the surplus.
    picker->maximumNumberOfSelection = static_cast<long>(kMaxPictures);
    picker->selectedAssets.clear();
    frame::PhotoAlbumManager::saveCapturesOf(*picker);
    presentViewController(picker, true);
}

void ReleaseNewTitleViewController::didCancel(media::MultiImagePickerController& picker) {
    picker.dismissViewController(true);
}

void ReleaseNewTitleViewController::didFinishPickingAssets(media::MultiImagePickerController& picker,
                                                           const std::vector<std::shared_ptr<media::Asset>>& assets) {
    // Dismisses only a picker that is really being presented.
    if (picker.presentingViewController()) picker.dismissViewController(true);
    if (!library_) library_ = media::PhotoLibrary::shared();
    AdPicAssert_ = assets;
    // The lookups may answer after the user has left the composer. A weak pointer lets it go
    // meanwhile, and a late answer is then dropped.
    std::weak_ptr<ReleaseNewTitleViewController> weak =
        std::dynamic_pointer_cast<ReleaseNewTitleViewController>(shared_from_this());
    // Each photo's screen-sized picture comes back later, in whatever order the
    // library answers; the six-picture rule is applied as each arrives.
    for (const auto& asset : AdPicAssert_) {
        // Empty entries and assets other than photos, such as videos, are skipped.
        if (!asset || asset->type() != media::AssetType::Photo) continue;
        library_->assetForURL(
            asset->url(),
            [weak](std::shared_ptr<media::Asset> found) {
                auto me = weak.lock();
                if (!me || !found) return;
                if (auto image = found->fullScreenImage()) me->addPicture(image);
            },
            [](const base::Error&) {});
    }
    frame::FrameAlerts::current()->dismissProgress();
}

void ReleaseNewTitleViewController::PicPress(int index) {
    auto sheet = std::make_shared<ui::ActionSheet>(
        "您要删除该图片？", std::dynamic_pointer_cast<ui::ActionSheetDelegate>(shared_from_this()), "取消", "删除",
        std::vector<std::string>{});
    // The tag carries the picture's position to actionSheetClickedButtonAtIndex, since the sheet
    // is all that the callback receives.
    sheet->setTag(index);
    sheet->showInView(view().get());
}

void ReleaseNewTitleViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, long index) {
    const int at = sheet.tag();
    // Button 0 is "删除". The position is checked against the current list, because that may have
    // changed while the sheet was open.
    if (index != 0 || at < 0 || static_cast<size_t>(at) >= AdMesPicArr_.size()) return;
    AdMesPicArr_.erase(AdMesPicArr_.begin() + at);
    // The rebuild renumbers the buttons: after picture 1 of 0, 1 and 2 is deleted, the former
    // picture 2 has tag 1, so a later tap deletes the right one.
    RefreshPicView();
}

// Throws away all picture buttons and builds them anew from AdMesPicArr_, so that tags, positions
// and list indexes agree. The add button is kept and moved to the slot after the last picture.
void ReleaseNewTitleViewController::RefreshPicView() {
    // The row does not exist until viewDidLoad has run; the pictures are in the list by then, but
    // no row is drawn for them here.
    if (!PicScroller_) return;
    const double W = ui::Screen::main().bounds().size.width, side = W / 5;
    // Collected first and removed afterwards, because removing a view changes the list of subviews
    // being walked.
    std::vector<std::shared_ptr<ui::View>> old;
    for (const auto& v : PicScroller_->subviews())
        if (v->tag() != -1 && v->className() == "Button") old.push_back(v);
    for (auto& v : old) v->removeFromSuperview();
    for (size_t i = 0; i < AdMesPicArr_.size(); ++i) {
        auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
        // Slots are one side plus 20 apart. On a screen 320 wide the side is 64, so the pictures
        // start at 0, 84, 168 and so on.
        button->setFrame({{static_cast<double>(i) * (side + 20), 0}, {side, side}});
        button->setTag(static_cast<int>(i));
        auto picture = std::make_shared<ui::ImageView>(AdMesPicArr_[i]);
        picture->setFrame({{0, 0}, {side, side}});
        picture->setContentMode(ui::ContentMode::ScaleAspectFill);
        picture->setClipsToBounds(true);
        // The image covers the whole button, so it must let taps through to it.
        picture->setUserInteractionEnabled(false);
        button->addSubview(picture);
        const int tag = static_cast<int>(i);
        button->addTarget(this, ui::ControlEventTouchUpInside, [this, tag](ui::Control&) { PicPress(tag); });
        PicScroller_->addSubview(button);
    }
    AdPicButton_->setFrame({{static_cast<double>(AdMesPicArr_.size()) * (side + 20), 0}, {side, side}});
    // The row is wider than the screen from the fourth slot on: it scrolls over every
    // picture and the add button, and shows the add button whole after each change.
    PicScroller_->setContentSize({AdPicButton_->frame().maxX(), side});
    PicScroller_->scrollRectToVisible(AdPicButton_->frame(), false);
}

// Picks the class that the post goes to. ReleaseMesage calls it to refuse early and packPost to
// fill in the message, so both follow the same rule. The result is nullopt rather than an empty
// id.
std::optional<std::string> ReleaseNewTitleViewController::postClassId() const {
    auto& classes = session_->classes();
    const auto selected = classes.SelClassId();
    // The whole chain of || is the condition: no selection, an empty one or "all classes" leads to
    // the default class, anything else is used as selected.
    const auto id =
        !selected || selected->empty() || *selected == frame::kAllClasses ? classes.GetDefaultClassId() : selected;
    if (!id || id->empty()) return std::nullopt;
    return id;
}

std::optional<std::filesystem::path> ReleaseNewTitleViewController::packPost() {
    namespace fs = std::filesystem;
    const fs::path folder = frame::StringHelper::GetClassCirclePath(session_->parent(), std::to_string(AdMesType_));
    std::error_code ec;
    // Clears what an earlier post of this type left behind; the loop below packs every PNG in the
    // folder, so old pictures would otherwise be sent along.
    fs::remove_all(folder, ec);
    if (!base::makeFolders(folder)) return std::nullopt;
    const auto classId = postClassId();
    if (!classId) return std::nullopt;
    // All values are strings, the numbers too. "imageSize" is the number of pictures, not a size
    // in bytes.
    const base::Json msg = {{"classId", *classId},
                            {"type", std::to_string(AdMesType_)},
                            {"content", AdMesContent_},
                            {"imageSize", std::to_string(AdMesPicArr_.size())}};
    if (!base::writeFileAtomic(folder / "NewMes.json", msg.dump(2))) return std::nullopt;
    for (size_t i = 0; i < AdMesPicArr_.size(); ++i) {
        auto png = AdMesPicArr_[i]->pngData();
        // The file name is the picture's position and carries the order, since a directory listing
        // comes in no particular order.
        if (!png || !base::writeFileAtomic(folder / (std::to_string(i) + ".png"), *png)) return std::nullopt;
    }
    const fs::path zipPath = folder / (std::to_string(AdMesType_) + ".zip");
    auto writer = base::ZipWriter::create(zipPath);
    if (!writer) return std::nullopt;
    // The file has another name inside the archive than on disk.
    if (!writer.value()->addFile(folder / "NewMes.json", "msg.json")) return std::nullopt;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // The folder also holds the message file and the zip being written; this test keeps both
        // out of the loop.
        if (entry.path().extension() != ".png") continue;
        if (!writer.value()->addFile(entry.path(), name)) return std::nullopt;
    }
    // If the folder could not be opened, the loop above runs zero times and only `ec` tells. The
    // archive is complete only once close has succeeded.
    if (ec || !writer.value()->close()) return std::nullopt;
    return zipPath;
}

// Runs the checks from cheapest to last: type, text, class. Each failure shows its own alert and
// leaves the composer as it was; only then is the post packed and sent.
void ReleaseNewTitleViewController::ReleaseMesage() {
    if (uploading_) return;  // the folder is the running upload's until it answers
    if (AdMesType_ == -1) {
        alert("", "请选择主题类型");
        return;
    }
    // Read straight from the text view, so the post has what is on screen even if the last edit
    // was not reported yet.
    if (InPutWords_) AdMesContent_ = InPutWords_->text();
    if (AdMesContent_.empty()) {
        alert("", "内容不能为空");
        return;
    }
    // A post goes to a real class: the chosen one, else the parent's first.
    if (!postClassId()) {
        alert("", "请选择选择班级");
        return;
    }
    frame::FrameAlerts::current()->showProgress(*session_, "正在组织信息哦");
    auto zip = packPost();
    if (!zip) {
        // A post that could not be packed is not sent; everything stays for a retry.
        frame::FrameAlerts::current()->showProgressError("发布失败哟");
        return;
    }
    CommitMessage(*zip);
}

// Uploads the packed zip. The reply handler works on the controller passed in as `me` and captures
// nothing itself.
void ReleaseNewTitleViewController::CommitMessage(const std::filesystem::path& zip) {
    frame::FrameAlerts::current()->showProgress(*session_, "发布中...");
    // Set before sending, so that a second tap on publish returns at once instead of wiping the
    // folder that holds the zip.
    uploading_ = true;
    frame::AppServerRequest{
        .action = "Common.action",
        .command = "sendClassSnsMessage",
        .method = frame::AppServerRequest::Method::PostMultipart,
        .query = {{"useUploadFile", "1"}},
        .file = net::MultipartFile{"uploadFile", "/" + std::to_string(AdMesType_) + ".zip", "application/zip", zip, {}},
        .accepted = {"application/json", "text/json", "text/javascript", "text/html", "application/zip"}}
        .send(*session_, std::dynamic_pointer_cast<ReleaseNewTitleViewController>(shared_from_this()),
              [](ReleaseNewTitleViewController& me, const frame::AppServerReply& reply) {
                  // Cleared before the outcome is looked at, so every path below leaves publishing
                  // possible again.
                  me.uploading_ = false;
                  // A failed request shows the error's own text and keeps the composer open.
                  if (reply.failed()) {
                      frame::FrameAlerts::current()->showProgressError(reply.error.localizedDescription());
                      return;
                  }
                  // Only "10001" is a failure here: the composer stays with its text
                  // and pictures and the message, for another try. Any other reply,
                  // not JSON included, closes the composer quietly.
                  if (reply.kind == frame::ReplyKind::ServerError) {
                      frame::FrameAlerts::current()->showProgressError("发布失败哟");
                      return;
                  }
                  frame::FrameAlerts::current()->dismissProgress();
                  me.BackToPre();
              });
}

}  // namespace classcircle
