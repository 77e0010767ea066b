// StuInTableViewCell: one editable row of the information editor: a label and a text
// field whose tag is the row number (how the editor finds the row's item), with a
// "完成" toolbar above the keyboard. Owned by its table; main thread only.
#pragma once

#include <memory>

#include "account/StuInfMode.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"

namespace account {

class StuInTableViewCell : public ui::TableViewCell {
public:
    StuInTableViewCell(const std::string& reuseIdentifier, const gfx::Rect& frame,
                       std::weak_ptr<ui::TextFieldDelegate> delegate);
    std::string className() const override { return "StuInTableViewCell"; }

    void SetMVCellWithName(const StuInfMode& item, long row);
    void pickerDoneClicked();

    const std::shared_ptr<ui::Label>& ItemLabel() const { return label_; }
    const std::shared_ptr<ui::TextField>& ItemText() const { return field_; }

private:
    std::shared_ptr<ui::Label> label_;
    std::shared_ptr<ui::TextField> field_;
};

}  // namespace account
