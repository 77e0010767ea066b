/*
 * Displays one card and reports a press of its button. setCardInfo keeps a copy of the card in
 * info_ besides filling the labels, and modifyBtnClick hands that copy to the delegate. Cells are
 * reused for other rows, so the card must be set again for each row shown.
 */
#include "account/CardInfoCell.h"

#include "frame/views/Common.h"
#include "platform/base/Json.h"
#include "frame/views/Palette.h"

namespace account {

std::shared_ptr<CardInfoCell> CardInfoCell::cellWithTableView(ui::TableView& table) {
    // The cast gives null when the pool is empty or holds another type, and a new cell is made.
    auto cell = std::dynamic_pointer_cast<CardInfoCell>(table.dequeueReusableCell("CardInfoCell"));
    if (!cell) cell = std::make_shared<CardInfoCell>();
    table.setSeparatorInset({});
    return cell;
}

// The identifier must equal the one dequeued above, or pooled cells would not be found.
CardInfoCell::CardInfoCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, "CardInfoCell") {
    cardIdLabel_ = std::make_shared<ui::Label>();
    cardIdLabel_->setFont(gfx::Font::systemFont(17));
    roleLabel_ = std::make_shared<ui::Label>();
    roleLabel_->setFont(gfx::Font::systemFont(15));
    roleLabel_->setTextColor(gfx::Color::darkGray());
    modify_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    modify_->setTitle("修改", ui::ControlStateNormal);
    modify_->setTitleColor(gfx::Color::white(), ui::ControlStateNormal);
    modify_->setBackgroundColor(frame::palette::mint());
    modify_->setCornerRadius(4);
    // The raw pointer relies on the cell owning the button that holds this handler.
    modify_->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { modifyBtnClick(); });
    contentView()->addSubview(cardIdLabel_);
    contentView()->addSubview(roleLabel_);
    contentView()->addSubview(modify_);
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

void CardInfoCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const gfx::Rect b = contentView()->bounds();
    // In a cell 320 wide and 60 high the number spans 15 to 159, the role 159 to 239 and the
    // button 245 to 305, starting 15 from the top.
    cardIdLabel_->setFrame({15, 0, b.width() * 0.45, b.height()});
    roleLabel_->setFrame({15 + b.width() * 0.45, 0, b.width() * 0.25, b.height()});
    modify_->setFrame({b.width() - 75, (b.height() - 30) / 2, 60, 30});
}

void CardInfoCell::setCardInfo(const CardInfo& info) {
    info_ = info;
    cardIdLabel_->setText(info.cardId);
    roleLabel_->setText(frame::Common::getRoleStringByRole(info.role));
}

void CardInfoCell::modifyBtnClick() {
    // With the delegate gone, a press does nothing.
    if (auto d = delegate_.lock()) d->modifyCardId(info_.cardId, info_.role);
}

}  // namespace account
