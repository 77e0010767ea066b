/*
 * Builds one row with a caption on the left and a text field on the right, then fills it from an
 * item. The constructor makes the views and the keyboard toolbar once; SetMVCellWithName replaces
 * only the texts, the tag and the keyboard type. The toolbar's button ends editing through
 * pickerDoneClicked.
 */
#include "account/StuInTableViewCell.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"
#include "frame/views/Palette.h"

namespace account {

StuInTableViewCell::StuInTableViewCell(const std::string& reuseIdentifier, const gfx::Rect& frame,
                                       std::weak_ptr<ui::TextFieldDelegate> delegate)
    : ui::TableViewCell(ui::TableViewCellStyle::Value1, reuseIdentifier) {
    setFrame(frame);
    const double w = frame.width(), h = frame.height();
    const double size = ui::Screen::main().isPad() ? 24 : 18;
    // The label takes 23% of the width and the field the next 75%. In a 400 by 50 frame the label
    // is 92 wide, and the field runs from 92 to 392 with 5 free above and below.
    label_ = std::make_shared<ui::Label>(gfx::Rect{0, 0, w * 0.23, h});
    label_->setText("项目");
    label_->setTextAlignment(gfx::TextAlignment::Center);
    label_->setTextColor(gfx::Color::black());
    label_->setFont(gfx::Font::systemFont(size));
    contentView()->addSubview(label_);

    field_ = std::make_shared<ui::TextField>(gfx::Rect{w * 0.23, h * 0.1, w * 0.75, h * 0.8});
    field_->setTextAlignment(gfx::TextAlignment::Left);
    field_->setCornerRadius(5);
    field_->setClipsToBounds(true);
    field_->setFont(gfx::Font::named("Times New Roman", size));
    field_->setBackgroundColor(frame::palette::panelGrey());
    field_->setTextColor(gfx::Color::black());
    field_->setDelegate(std::move(delegate));
    auto bar = std::make_shared<ui::Toolbar>();
    // The flexible space pushes the button to the right end of the bar.
    bar->setItems({ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace),
                   ui::BarButtonItem::withTitle("完成", ui::BarButtonItemStyle::Bordered,
                                                [this](ui::BarButtonItem&) { pickerDoneClicked(); })});
    bar->sizeToFit();
    field_->setInputAccessoryView(bar);
    contentView()->addSubview(field_);
}

void StuInTableViewCell::SetMVCellWithName(const StuInfMode& item, long row) {
    label_->setText(item.Item);
    field_->setTag(static_cast<int>(row));
    // An item without a value writes an empty text, which also clears what a reused cell showed.
    field_->setText(item.Content.value_or(""));
    // Set for every row: a reused cell must not keep a number row's keyboard. A
    // number row takes digits alone, never letters or an input method's words.
    field_->setKeyboardType(item.Type == "数字" ? ui::KeyboardType::NumberPad : ui::KeyboardType::Default);
}

void StuInTableViewCell::pickerDoneClicked() { field_->resignFirstResponder(); }

}  // namespace account
