/*
 * Lays out the views shared by assignment rows and fills them from a Summary. The constructor sets
 * the frame and scale units, buildIconAndName and buildRest chain each view's frame to earlier
 * ones, and bind then rewrites contents on every reuse. Because cells are recycled, bind has to
 * set or clear each thing a former row may have changed. It leaves the button and the ring hidden
 * or shown as they were.
 */
#include "homework/AsmRowCell.h"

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

// Five flowers 14 points apart and 12 wide end at 4 * 14 + 12 = 68, inside the 70-point row that
// buildRest gives them. All start with their picture.
std::shared_ptr<ui::View> makeScoreView(const gfx::Rect& frame) {
    auto row = std::make_shared<ui::View>(frame);
    row->setBackgroundColor(gfx::Color::white());
    for (int i = 0; i < 5; ++i) {
        auto flower = std::make_shared<ui::ImageView>(gfx::Rect{14.0 * i, 0, 12, 12});
        // setScore and flowerShown find the flowers by these tags alone, so the three places must
        // agree.
        flower->setTag(100 + i);
        flower->setImage(gfx::Image::named("flower.png"));
        row->addSubview(flower);
    }
    return row;
}

// How the package size label moves for a status.
enum class SizeMove { Stays, Below, BelowScaled };

// The status word in its colour for a status code, the score and the type.
SizeMove showStatus(ui::Label& label, const std::string& code, int score, int type) {
    auto show = [&label](const char* word, const gfx::Color& color) {
        label.setText(word);
        label.setTextColor(color);
    };
    // Only sent-back and finished rows move the size label.
    SizeMove move = SizeMove::Stays;
    // Codes are compared as text, so only these exact spellings match.
    if (code == "0" || code == "1") {
        show("新到", AsmRowCell::systemRed());
    } else if (code == "2" || code == "3") {
        show("进行中", kOrange);
    } else if (code == "4" || code == "5") {
        show("已提交", kSubmitted);
    } else if (code == "8" || code == "9") {
        show("发回", kOrange);
        move = SizeMove::Below;
    } else if (code == "10" && score >= 1) {
        // A finished row without a score falls through to the last branch and shows no word.
        show("完成", kGreen);
        move = SizeMove::BelowScaled;
    } else {
        show("", AsmRowCell::systemRed());  // no word of the row the cell showed before
    }
    // A notice (type 4) is only read or new.
    if (type == 4) intOf(code) > 1 ? show("已读", kGreen) : show("新到", AsmRowCell::systemRed());
    // The type 4 override changes only word and colour; the move still follows the code.
    return move;
}

}  // namespace

AsmRowCell::AsmRowCell(frame::Session& session, ui::TableViewCellStyle style, const std::string& reuseIdentifier,
                       const gfx::Rect& frame)
    : ui::TableViewCell(style, reuseIdentifier), session_(session) {
    const double width = ui::Screen::main().bounds().size.width;
    // At a width of 720, s_ is 2 while k_ is 1.44: above 500 points, sizes built on k_ grow more
    // slowly than positions built on s_.
    s_ = width / 360;
    k_ = width > 500 ? width / 500 : width / 360;
    F_ = ui::Screen::main().isPad() ? 20 : 15;
    // The build methods read the cell's size from frame(), so it must be set before they run.
    setFrame(frame);
    setBackgroundColor(gfx::Color::white());
}

std::shared_ptr<ui::Label> AsmRowCell::label(const gfx::Rect& frame, const gfx::Font& font, const gfx::Color& color,
                                             gfx::TextAlignment alignment) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setBackgroundColor(gfx::Color::clear());
    l->setFont(font);
    l->setTextColor(color);
    l->setTextAlignment(alignment);
    return l;
}

void AsmRowCell::buildIconAndName(double middle) {
    const double h = frame().size.height;
    // For a cell 80 high with s_ = 1 the icon is at x 16, y 20, 35 by 40. Centring replaces the h
    // / 4, so for other heights the icon still sits on the middle line.
    typeImageV_ = std::make_shared<ui::ImageView>(gfx::Rect{h / 5, h / 4, 35 * s_, 40 * s_});
    typeImageV_->setCenter({typeImageV_->frame().midX(), middle});
    addSubview(typeImageV_);
    const gfx::Rect icon = typeImageV_->frame();

    // In the same example the name starts at y 18 and is 26.67 high, leaving the lower part of the
    // icon's height for what a row puts beneath it.
    nameLabel_ = label({60 * s_, icon.origin.y - 2 * s_, 160 * s_, icon.size.height * 2 / 3}, gfx::Font::systemFont(F_),
                       gfx::Color::black(), gfx::TextAlignment::Left);
    // Stands only until bind writes the record's name.
    nameLabel_->setText("920901");
    addSubview(nameLabel_);
}

void AsmRowCell::buildRest(double middle, const gfx::Color& statusColor) {
    const double w = frame().size.width;
    const gfx::Rect icon = typeImageV_->frame();
    const gfx::Rect name = nameLabel_->frame();
    // Example for a 360 by 80 cell at s_ = k_ = 1: the date spans x 220 to 305 and y 20 to 34, the
    // status takes its right half from y 34 to 50, and the flowers follow from y 50 to 62.
    // Changing one height shifts everything under it.
    timeDateLabel_ = label({name.maxX(), icon.origin.y, 85 * s_, 14 * k_}, gfx::Font::systemFont(0.9 * F_), kGrey,
                           gfx::TextAlignment::Right);
    timeDateLabel_->setAdjustsFontSizeToFitWidth(true);
    addSubview(timeDateLabel_);
    const gfx::Rect date = timeDateLabel_->frame();

    statusLabel_ = label({date.origin.x + date.size.width / 2, date.maxY(), date.size.width / 2, 16 * k_},
                         gfx::Font::systemFont(0.9 * F_), statusColor, gfx::TextAlignment::Right);
    statusLabel_->setAdjustsFontSizeToFitWidth(true);
    addSubview(statusLabel_);

    loadV_ = makeScoreView({date.maxX() - 70, statusLabel_->frame().maxY(), 70, 12});
    addSubview(loadV_);

    downloadBtn_ = std::make_shared<ui::Button>();
    // The 0 for y is provisional, as centring sets the height. The x leaves a margin of 5 * s_ at
    // the right edge.
    downloadBtn_->setFrame({w - 45 * s_, 0, 40 * s_, 35 * s_});
    downloadBtn_->setCenter({downloadBtn_->frame().midX(), middle});
    addSubview(downloadBtn_);

    // In the content view, so beneath the button and the other views of the cell.
    const gfx::Rect button = downloadBtn_->frame();
    // A square as high as the button and on the same centre, so the ring takes the button's place
    // when the two are swapped.
    downloadIndicator_ = std::make_shared<ui::CircularProgressView>(
        gfx::Rect{0, 0, button.size.height, button.size.height}, ui::CircularProgressType::Closed,
        gfx::Color{0.93, 0.93, 0.98}, gfx::Color{0.24, 0.75, 0.76}, 0.5);
    downloadIndicator_->setCenter(button.center());
    downloadIndicator_->setBackgroundColor(gfx::Color::clear());
    downloadIndicator_->setHidden(true);
    contentView()->addSubview(downloadIndicator_);
    downloadIndicator_->loadIndicator();

    // Frame and text are empty here because bind sets both for each record.
    taskSize_ = frame::Common::createLabelWithFrame({}, gfx::Color::clear(), "", gfx::TextAlignment::Right, kGrey,
                                                    gfx::Font::systemFont(0.9 * F_), this);
}

void AsmRowCell::setScore(ui::View& scoreView, int score) {
    // Returns before touching a picture, so whatever the row showed stays; bind caps the score to
    // avoid this.
    if (score >= 6) return;
    for (int p = 0; p < 5; ++p) {
        auto* view = dynamic_cast<ui::ImageView*>(scoreView.viewWithTag(100 + p));
        // Fills from the right: a score of 2 fills positions 3 and 4, and 0 or less empties all
        // five. A view without the tagged flowers is skipped quietly.
        if (view) view->setImage(p >= 5 - score ? gfx::Image::named("flower.png") : nullptr);
    }
}

void AsmRowCell::setScore(int score) { setScore(*loadV_, score); }

bool AsmRowCell::flowerShown(int position) const {
    // Reads the state back from the picture itself, as setScore empties a position by removing its
    // image.
    auto* view = dynamic_cast<ui::ImageView*>(loadV_->viewWithTag(100 + position));
    return view && view->image() != nullptr;
}

void AsmRowCell::showDownloadImages() {
    downloadBtn_->setImage(gfx::Image::named("Btndownload.png"), ui::ControlStateNormal);
    downloadBtn_->setImage(gfx::Image::named("Btndownload_press.png"), ui::ControlStateApplication);
}

void AsmRowCell::flashDownloadButton() {
    // The blocks hold their own reference to the button, so the fade can finish even if the cell
    // is destroyed meanwhile.
    auto button = downloadBtn_;
    ui::animate(
        0.1, [button] { button->setAlpha(0.1); }, [button](bool) { button->setAlpha(1.0); });
}

void AsmRowCell::bind(const Summary& row, const char* otherYear) {
    const gfx::Rect name = nameLabel_->frame();
    const double statusBottom = statusLabel_->frame().maxY();
    // Puts the size label back at its normal place first; otherwise a recycled cell would keep the
    // lower position of a sent-back row.
    taskSize_->setFrame({name.maxX(), statusBottom - s_, 85 * s_, 16 * k_});

    // Types 5 and 6 have icons of their own; every other type, notices included, shares the third.
    typeImageV_->setImage(gfx::Image::named(row.type == 5   ? "zuoye_icon.png"
                                            : row.type == 6 ? "zuoye_icon2.png"
                                                            : "guangbo_icon.png"));
    nameLabel_->setText(row.name);

    // A homework without a finish time has no deadline, and one without a creation
    // time no date: nothing is drawn for them.
    if (row.finish != 0) {
        endTimeLabel_->setText(
            "截止:" + base::DateFormat::format(row.finish, HomeworkCommon::yearAwareFormat(row.finish, otherYear)));
        // The label was added before the views of buildRest, which would otherwise be drawn over
        // it.
        bringSubviewToFront(endTimeLabel_.get());
    } else {
        endTimeLabel_->setText("");
    }
    timeDateLabel_->setText(row.created != 0 ? base::DateFormat::format(row.created, "MM-dd") : "");

    const SizeMove move = showStatus(*statusLabel_, row.statusId, row.score, row.type);
    // The flower row is 12 high and starts at the status label's bottom, so adding 12 clears it:
    // with that bottom at 50, the size moves from y 49 to 62 at s_ = 1. The two moves differ only
    // in the unit for the height.
    if (move != SizeMove::Stays)
        taskSize_->setFrame({name.maxX(), statusBottom + 12, 85 * s_, 16 * (move == SizeMove::Below ? s_ : k_)});
    taskSize_->setText(row.zipSize);
    // More than five flowers shows all five, not the row the cell showed before.
    setScore(std::min(row.score, 5));
    // Looks for the package description afresh on each bind. The button pictures are set only when
    // it is missing, while hiding the button is left to the row's own class.
    if (base::exists(frame::StringHelper::gettaskIniPath(session_->parent(), row.assignmentId))) {
        setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    } else {
        showDownloadImages();
        setAccessoryType(ui::TableViewCellAccessoryType::None);
    }
}

}  // namespace homework
