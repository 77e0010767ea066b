/*
 * Lays out a list row once, from the frame given at construction, and then fills it as often as
 * the row is reused. Both fill methods end in ShowWith, so a teacher and any other contact get the
 * same look.
 */
#include "app/TakerTableViewCell.h"

#include "platform/ui/Screen.h"

namespace app {

TakerTableViewCell::TakerTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier,
                                       const gfx::Rect& frame)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
    setFrame(frame);
    // Margins and portrait scale with the row height. In a 400 by 60 row the portrait is 48 square
    // at (6, 6), and the name starts at 54 + 6 = 60 and is 400 - 60 - 6 = 334 wide, ending 6 short
    // of the right edge.
    const double w = frame.width(), h = frame.height();
    portrait_ = std::make_shared<ui::RemoteImageView>();
    portrait_->setFrame({0.1 * h, 0.1 * h, 0.8 * h, 0.8 * h});
    portrait_->setContentMode(ui::ContentMode::ScaleAspectFill);
    portrait_->setClipsToBounds(true);
    name_ = std::make_shared<ui::Label>();
    name_->setFrame({portrait_->frame().maxX() + 0.1 * h, 0.1 * h, w - h - 0.1 * h, 0.8 * h});
    name_->setTextColor(gfx::Color::black());
    name_->setTextAlignment(gfx::TextAlignment::Left);
    const bool pad = ui::Screen::main().idiom() == ui::UserInterfaceIdiom::Pad;
    name_->setFont(gfx::Font::systemFont(pad ? 24 : 18));
    // In the content view, so a touch on the name reaches the row.
    contentView()->addSubview(portrait_);
    contentView()->addSubview(name_);
}

void TakerTableViewCell::ShowWithMode(const frame::TeacherMode& teacher) {
    ShowWith(teacher.teacherName.value_or(""), teacher.portraitUrl);
}

void TakerTableViewCell::ShowWith(const std::string& name, const std::optional<std::string>& portraitUrl) {
    // Both branches set the address, so a reused cell does not keep the one of its former row.
    if (portraitUrl && portraitUrl->empty()) {
        portrait_->setImageURL("");
        portrait_->setImage(gfx::Image::named("icon01.png"));
    } else {
        portrait_->setImageURL(portraitUrl.value_or(""));
    }
    name_->setText(name);
}

}  // namespace app
