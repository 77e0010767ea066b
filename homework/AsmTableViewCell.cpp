#include "homework/AsmTableViewCell.h"

#include <algorithm>
#include <cstdlib>

#include "frame/StringHelper.h"
#include "frame/views/MyClass.h"
#include "homework/AsmListTableViewCell.h"
#include "homework/AsmMode.h"
#include "homework/HomeworkCommon.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Files.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"

namespace homework {
namespace {

const gfx::Color kCellGrey{0.56, 0.56, 0.56};
const gfx::Color kCellRed{1.0, 0.23, 0.19};
const gfx::Color kSystemGray{0.56, 0.56, 0.58};

std::shared_ptr<ui::Label> makeLabel(const gfx::Rect& frame, const gfx::Font& font, const gfx::Color& color,
                                     gfx::TextAlignment alignment) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setBackgroundColor(gfx::Color::clear());
    l->setFont(font);
    l->setTextColor(color);
    l->setTextAlignment(alignment);
    return l;
}

}  // namespace

AsmTableViewCell::AsmTableViewCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier,
                                   const gfx::Rect& frame, long tag, std::weak_ptr<StuAsmDownloadDelegate> delegate)
    : ui::TableViewCell(style, reuseIdentifier), delegate_(std::move(delegate)) {
    const double W = ui::Screen::main().bounds().size.width;
    u_ = W / 360;
    f_ = W > 500 ? W / 500 : W / 360;
    F_ = ui::Screen::main().isPad() ? 20 : 15;
    setFrame(frame);
    setBackgroundColor(gfx::Color::white());
    const double h = frame.size.height, w = frame.size.width;
    const double middle = frame.origin.y + h / 2;

    typeImageV_ = std::make_shared<ui::ImageView>(gfx::Rect{h / 5, h * 0.25, 35 * u_, 40 * u_});
    typeImageV_->setCenter({typeImageV_->center().x, middle});
    addSubview(typeImageV_);
    const gfx::Rect icon = typeImageV_->frame();

    nameLabel_ = makeLabel({60 * u_, icon.origin.y - 2 * u_, 160 * u_, icon.size.height * 2 / 3},
                           gfx::Font::systemFont(F_), gfx::Color::black(), gfx::TextAlignment::Left);
    nameLabel_->setText("920901");
    addSubview(nameLabel_);
    const gfx::Rect name = nameLabel_->frame();

    fromUserName_ =
        app::MyClass::createLabelWithFrame({name.origin.x, name.maxY(), 50, 11 * u_}, gfx::Color::clear(), "王老师",
                                           gfx::TextAlignment::Left, kSystemGray, gfx::Font::systemFont(13), this);
    const gfx::Rect sender = fromUserName_->frame();

    endTimeLabel_ = makeLabel({sender.maxX(), sender.origin.y, name.size.width * 0.8, sender.size.height},
                              gfx::Font::systemFont(13), gfx::Color{0.57, 0.77, 0.0}, gfx::TextAlignment::Left);
    endTimeLabel_->setCenter({endTimeLabel_->center().x, fromUserName_->center().y});
    addSubview(endTimeLabel_);

    timeDateLabel_ = makeLabel({name.maxX(), icon.origin.y, 85 * u_, 14 * f_}, gfx::Font::systemFont(0.9 * F_),
                               kCellGrey, gfx::TextAlignment::Right);
    timeDateLabel_->setAdjustsFontSizeToFitWidth(true);
    addSubview(timeDateLabel_);
    const gfx::Rect date = timeDateLabel_->frame();

    statusLabel_ = makeLabel({date.origin.x + date.size.width / 2, date.maxY(), date.size.width / 2, 16 * f_},
                             gfx::Font::systemFont(0.9 * F_), kCellRed, gfx::TextAlignment::Right);
    statusLabel_->setAdjustsFontSizeToFitWidth(true);
    addSubview(statusLabel_);

    addScoreView({date.maxX() - 70, statusLabel_->frame().maxY(), 70, 12});

    downloadBtn_ = std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect{w - 45 * u_, 0, 40 * u_, 35 * u_});
    downloadBtn_->setCenter({downloadBtn_->center().x, middle});
    downloadBtn_->setTag(static_cast<int>(tag));
    downloadBtn_->addTarget(this, ui::ControlEventTouchUpInside,
                            [this](ui::Control& sender) { BtnClick(static_cast<ui::Button&>(sender)); });
    addSubview(downloadBtn_);

    const gfx::Rect button = downloadBtn_->frame();
    downloadIndicator_ = std::make_shared<ui::CircularProgressView>(
        gfx::Rect{0, 0, button.size.height, button.size.height}, ui::CircularProgressType::Closed,
        gfx::Color{0.93, 0.93, 0.98}, gfx::Color{0.24, 0.75, 0.76}, 0.5);
    downloadIndicator_->setCenter(downloadBtn_->center());
    downloadIndicator_->setBackgroundColor(gfx::Color::clear());
    downloadIndicator_->loadIndicator();
    downloadIndicator_->setHidden(true);
    contentView()->addSubview(downloadIndicator_);

    taskSize_ = app::MyClass::createLabelWithFrame({}, gfx::Color::clear(), "", gfx::TextAlignment::Right, kCellGrey,
                                                   gfx::Font::systemFont(0.9 * F_), this);
}

void AsmTableViewCell::addScoreView(const gfx::Rect& frame) {
    loadV_ = AsmListTableViewCell::makeScoreView(frame);
    addSubview(loadV_);
}

bool AsmTableViewCell::flowerShown(int position) const { return AsmListTableViewCell::flowerShown(*loadV_, position); }

void AsmTableViewCell::setScore(int score) { AsmListTableViewCell::setScore(*loadV_, score); }

bool AsmTableViewCell::taskIsCanDownload(const std::string& path) { return !base::exists(path); }

void AsmTableViewCell::setCellWithStuAsm(const StuAsmMode& r) {
    AsmMode sent;
    sent.classId = r.classId;
    sent.fromUserId = r.fromUserId;
    const auto teacher = HomeworkCommon::GetTeacherInfFrom(sent);
    fromUserName_->setText(teacher ? teacher->teacherName.value_or("") : "");
    gfx::Rect sender = fromUserName_->frame();
    sender.size.width =
        gfx::TextLayout::boundingSize(fromUserName_->text(), fromUserName_->font(), {0, sender.size.height}).width;
    fromUserName_->setFrame(sender);
    const gfx::Rect name = nameLabel_->frame();
    endTimeLabel_->setFrame({sender.maxX(), sender.origin.y, name.size.width * 0.8, sender.size.height});
    const double statusBottom = statusLabel_->frame().maxY();
    taskSize_->setFrame({name.maxX(), statusBottom - u_, 85 * u_, 16 * f_});

    const int type = intOf(r.assignmentType);
    typeImageV_->setImage(gfx::Image::named(type == 5   ? "zuoye_icon.png"
                                            : type == 6 ? "zuoye_icon2.png"
                                                        : "guangbo_icon.png"));
    nameLabel_->setText(r.assignmentName.value_or(""));

    const double finish = intOf(r.finishTime);
    // Without a finish time there is no deadline to draw.
    if (finish != 0) {
        endTimeLabel_->setText("截止:" + base::DateFormat::format(finish, HomeworkCommon::yearAwareFormat(finish)));
        bringSubviewToFront(endTimeLabel_.get());
    } else {
        endTimeLabel_->setText("");
    }
    timeDateLabel_->setText(base::DateFormat::format(intOf(r.createTime), "MM-dd"));

    const int score = intOf(r.studentScore);
    const auto move = AsmListTableViewCell::showStatus(*statusLabel_, r.statusId.value_or(""), score, type);
    if (move != AsmListTableViewCell::SizeMove::Stays)
        taskSize_->setFrame(
            {name.maxX(), statusBottom + 12, 85 * u_, 16 * (move == AsmListTableViewCell::SizeMove::Below ? u_ : f_)});
    taskSize_->setText(r.assignmentZipSize.value_or(""));
    setScore(std::min(score, 5));  // more than five shows all five, not the last row's
    if (taskIsCanDownload(app::StringHelper::gettaskIniPath(r.assignmentId.value_or("")))) {
        downloadBtn_->setImage(gfx::Image::named("Btndownload.png"), ui::ControlStateNormal);
        downloadBtn_->setImage(gfx::Image::named("Btndownload_press.png"), ui::ControlStateApplication);
        setAccessoryType(ui::TableViewCellAccessoryType::None);
    } else {
        setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    }
}

void AsmTableViewCell::BtnClick(ui::Button& button) {
    auto keep = std::static_pointer_cast<ui::Button>(button.shared_from_this());
    ui::animate(
        0.1, [keep] { keep->setAlpha(0.1); }, [keep](bool) { keep->setAlpha(1.0); });
    if (auto d = delegate_.lock()) d->downloadAsm(button.tag());
}

}  // namespace homework
