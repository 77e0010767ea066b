/*
 * Lays out one button in the cell, scaled to a 360-point-wide design, and passes its taps to the
 * delegate if that still exists.
 */
#include "frame/views/MCTableViewCell.h"

namespace frame {

MCTableViewCell::MCTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier, const gfx::Rect& frame,
                                 int tag, std::weak_ptr<MCTableViewCellDelegate> delegate)
    : ui::TableViewCell(style, std::move(reuseIdentifier)), delegate_(std::move(delegate)) {
    setFrame(frame);
    const double W = frame.width(), s = W / 360;
    button_ = std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect{W - 45 * s, 0, 100 * s, 35 * s});
    // Replaces the origin given above, so only the size stays: at W = 360, 100 x 35 centred on x =
    // 172.
    button_->setCenter({frame.width() / 2 - 8, frame.height() / 2});
    button_->titleLabel().setFont(gfx::Font::systemFont(18));
    button_->setTag(tag);
    button_->setTitle(std::string("管理班级"));
    button_->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control& sender) {
        if (auto d = delegate_.lock()) d->ManageClass(static_cast<ui::Button&>(sender));
    });
    addSubview(button_);
}

}  // namespace frame
