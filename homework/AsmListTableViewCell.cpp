#include "homework/AsmListTableViewCell.h"

#include <algorithm>

#include "frame/StringHelper.h"
#include "frame/views/Common.h"
#include "homework/HomeworkCommon.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Files.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"

namespace homework {
namespace {

const gfx::Color kGrey{0.56, 0.56, 0.56};
const gfx::Color kOrange{0.97, 0.59, 0.27};
const gfx::Color kGreen{0.0, 0.69, 0.31};
const gfx::Color kSubmitted{0.65, 0.67, 0.67};
const gfx::Color kSystemRed{1.0, 0.23, 0.19};

std::shared_ptr<ui::Label> label(const gfx::Rect& frame, const gfx::Font& font, const gfx::Color& color,
                                 gfx::TextAlignment alignment) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setBackgroundColor(gfx::Color::clear());
    l->setFont(font);
    l->setTextColor(color);
    l->setTextAlignment(alignment);
    return l;
}

double timeOf(const std::optional<std::string>& text) { return double(intOf(text)); }

}  // namespace

AsmListTableViewCell::AsmListTableViewCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier,
                                           const gfx::Rect& frame, std::weak_ptr<AsmListTableDelegate> delegate)
    : ui::TableViewCell(style, reuseIdentifier), delegate_(std::move(delegate)) {
    build(frame);
}

void AsmListTableViewCell::build(const gfx::Rect& frame) {
    const double width = ui::Screen::main().bounds().size.width;
    s_ = width / 360;
    k_ = width > 500 ? width / 500 : width / 360;
    F_ = ui::Screen::main().isPad() ? 20 : 15;
    setFrame(frame);
    setBackgroundColor(gfx::Color::white());
    const double h = frame.size.height, w = frame.size.width;

    typeImageV_ = std::make_shared<ui::ImageView>(gfx::Rect{h / 5, h / 4, 35 * s_, 40 * s_});
    typeImageV_->setCenter({typeImageV_->frame().midX(), h / 2});
    addSubview(typeImageV_);
    const gfx::Rect icon = typeImageV_->frame();

    nameLabel_ = label({60 * s_, icon.origin.y - 2 * s_, 160 * s_, icon.size.height * 2 / 3}, gfx::Font::systemFont(F_),
                       gfx::Color::black(), gfx::TextAlignment::Left);
    nameLabel_->setText("920901");
    addSubview(nameLabel_);
    const gfx::Rect name = nameLabel_->frame();

    endTimeLabel_ = label({name.origin.x, name.maxY(), name.size.width, 11 * s_}, gfx::Font::systemFont(13),
                          gfx::Color{0.57, 0.77, 0.0}, gfx::TextAlignment::Left);
    endTimeLabel_->setText("截止");
    addSubview(endTimeLabel_);

    timeDateLabel_ = label({name.maxX(), icon.origin.y, 85 * s_, 14 * k_}, gfx::Font::systemFont(0.9 * F_), kGrey,
                           gfx::TextAlignment::Right);
    timeDateLabel_->setAdjustsFontSizeToFitWidth(true);
    addSubview(timeDateLabel_);
    const gfx::Rect date = timeDateLabel_->frame();

    statusLabel_ = label({date.origin.x + date.size.width / 2, date.maxY(), date.size.width / 2, 16 * k_},
                         gfx::Font::systemFont(0.9 * F_), gfx::Color::red(), gfx::TextAlignment::Right);
    statusLabel_->setAdjustsFontSizeToFitWidth(true);
    addSubview(statusLabel_);

    addScoreView({date.maxX() - 70, statusLabel_->frame().maxY(), 70, 12});

    downloadBtn_ = std::make_shared<ui::Button>();
    downloadBtn_->setFrame({w - 45 * s_, 0, 40 * s_, 35 * s_});
    downloadBtn_->setCenter({downloadBtn_->frame().midX(), h / 2});
    downloadBtn_->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { BtnClick(); });
    addSubview(downloadBtn_);

    const gfx::Rect button = downloadBtn_->frame();
    downloadIndicator_ = std::make_shared<ui::CircularProgressView>(
        gfx::Rect{0, 0, button.size.height, button.size.height}, ui::CircularProgressType::Closed,
        gfx::Color{0.93, 0.93, 0.98}, gfx::Color{0.24, 0.75, 0.76}, 0.5);
    downloadIndicator_->setCenter(button.center());
    downloadIndicator_->setBackgroundColor(gfx::Color::clear());
    downloadIndicator_->setHidden(true);
    contentView()->addSubview(downloadIndicator_);
    downloadIndicator_->loadIndicator();

    taskSize_ = frame::Common::createLabelWithFrame({}, gfx::Color::clear(), "", gfx::TextAlignment::Right, kGrey,
                                                    gfx::Font::systemFont(0.9 * F_), this);
}

std::shared_ptr<ui::View> AsmListTableViewCell::makeScoreView(const gfx::Rect& frame) {
    auto row = std::make_shared<ui::View>(frame);
    row->setBackgroundColor(gfx::Color::white());
    for (int i = 0; i < 5; ++i) {
        auto flower = std::make_shared<ui::ImageView>(gfx::Rect{14.0 * i, 0, 12, 12});
        flower->setTag(100 + i);
        flower->setImage(gfx::Image::named("flower.png"));
        row->addSubview(flower);
    }
    return row;
}

void AsmListTableViewCell::setScore(ui::View& scoreView, int score) {
    if (score >= 6) return;
    for (int p = 0; p < 5; ++p) {
        auto* view = dynamic_cast<ui::ImageView*>(scoreView.viewWithTag(100 + p));
        if (view) view->setImage(p >= 5 - score ? gfx::Image::named("flower.png") : nullptr);
    }
}

bool AsmListTableViewCell::flowerShown(ui::View& scoreView, int position) {
    auto* view = dynamic_cast<ui::ImageView*>(scoreView.viewWithTag(100 + position));
    return view && view->image() != nullptr;
}

AsmListTableViewCell::SizeMove AsmListTableViewCell::showStatus(ui::Label& label, const std::string& code, int score,
                                                                int type) {
    auto show = [&label](const char* word, const gfx::Color& color) {
        label.setText(word);
        label.setTextColor(color);
    };
    SizeMove move = SizeMove::Stays;
    if (code == "0" || code == "1") {
        show("新到", kSystemRed);
    } else if (code == "2" || code == "3") {
        show("进行中", kOrange);
    } else if (code == "4" || code == "5") {
        show("已提交", kSubmitted);
    } else if (code == "8" || code == "9") {
        show("发回", kOrange);
        move = SizeMove::Below;
    } else if (code == "10" && score >= 1) {
        show("完成", kGreen);
        move = SizeMove::BelowScaled;
    } else {
        show("", kSystemRed);  // no word of the row the cell showed before
    }
    // A notice (type 4) is only read or new.
    if (type == 4) intOf(code) > 1 ? show("已读", kGreen) : show("新到", kSystemRed);
    return move;
}

void AsmListTableViewCell::addScoreView(const gfx::Rect& frame) {
    loadV_ = makeScoreView(frame);
    addSubview(loadV_);
}

bool AsmListTableViewCell::flowerShown(int position) const { return flowerShown(*loadV_, position); }

void AsmListTableViewCell::setScore(int score) { setScore(*loadV_, score); }

void AsmListTableViewCell::setCellWithAsm(AsmMode& record, long tag) {
    const gfx::Rect name = nameLabel_->frame();
    const double statusBottom = statusLabel_->frame().maxY();
    taskSize_->setFrame({name.maxX(), statusBottom - s_, 85 * s_, 16 * k_});

    const int type = record.type();
    typeImageV_->setImage(gfx::Image::named(type == 5   ? "zuoye_icon.png"
                                            : type == 6 ? "zuoye_icon2.png"
                                                        : "guangbo_icon.png"));
    nameLabel_->setText(record.assignmentName.value_or(""));

    // A homework without a finish time has no deadline: nothing is drawn for it.
    if (intOf(record.finishTime) != 0) {
        const double finish = timeOf(record.finishTime);
        endTimeLabel_->setText(
            "截止:" + base::DateFormat::format(finish, HomeworkCommon::yearAwareFormat(finish, "yyyy-MM-dd HH:mm")));
        bringSubviewToFront(endTimeLabel_.get());
    } else {
        endTimeLabel_->setText("");
    }
    timeDateLabel_->setText(base::DateFormat::format(timeOf(record.createTime), "MM-dd"));

    const SizeMove move = showStatus(*statusLabel_, record.statusId.value_or(""), record.score(), type);
    if (move != SizeMove::Stays)
        taskSize_->setFrame({name.maxX(), statusBottom + 12, 85 * s_, 16 * (move == SizeMove::Below ? s_ : k_)});
    taskSize_->setText(record.assignmentZipSize.value_or(""));
    // More than five flowers shows all five, not the row the cell showed before.
    setScore(std::min(record.score(), 5));
    downloadIndicator_->updateWithTotalBytes(0, 0);
    downloadBtn_->setTag(int(tag));
    if (base::exists(frame::StringHelper::gettaskIniPath(record.assignmentId.value_or("")))) {
        setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    } else {
        downloadBtn_->setImage(gfx::Image::named("Btndownload.png"), ui::ControlStateNormal);
        downloadBtn_->setImage(gfx::Image::named("Btndownload_press.png"), ui::ControlStateApplication);
        setAccessoryType(ui::TableViewCellAccessoryType::None);
    }
}

void AsmListTableViewCell::showButton() {
    downloadBtn_->setHidden(false);
    downloadBtn_->setImage(gfx::Image::named("Btndownload.png"), ui::ControlStateNormal);
    downloadBtn_->setImage(gfx::Image::named("Btndownload_press.png"), ui::ControlStateApplication);
    downloadIndicator_->setHidden(true);
    setAccessoryType(ui::TableViewCellAccessoryType::None);
}

void AsmListTableViewCell::SetCellDownStatus(AsmMode& record) {
    if (record.isDowning) {
        downloadIndicator_->setHidden(false);
        downloadBtn_->setHidden(true);
        setAccessoryType(ui::TableViewCellAccessoryType::None);
        return;
    }
    record.isDown = base::exists(frame::StringHelper::gettaskIniPath(record.assignmentId.value_or("")));
    if (record.isDown) {
        downloadBtn_->setHidden(true);
        downloadIndicator_->setHidden(true);
        setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    } else {
        showButton();
    }
}

void AsmListTableViewCell::SetDownExpecteToRead(float expected, float received) {
    downloadIndicator_->updateWithTotalBytes(expected, received);
}

void AsmListTableViewCell::BtnClick() {
    auto button = downloadBtn_;
    ui::animate(
        0.1, [button] { button->setAlpha(0.1); }, [button](bool) { button->setAlpha(1.0); });
    if (auto d = delegate_.lock()) d->DownLoadAsm(downloadBtn_->tag());
}

}  // namespace homework
