// TakerTableViewCell: one row of the teacher list: the teacher's portrait (the local
// "icon01.png" when the teacher has no portrait address) and name, sized by the row.
// Made and reused by the teacher list; main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "frame/TeacherMode.h"
#include "platform/ui/Label.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/TableViewCell.h"

namespace app {

class TakerTableViewCell : public ui::TableViewCell {
public:
    TakerTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier, const gfx::Rect& frame);
    std::string className() const override { return "TakerTableViewCell"; }
    const std::shared_ptr<ui::RemoteImageView>& TaPicIconview() const { return portrait_; }
    const std::shared_ptr<ui::Label>& TaName() const { return name_; }
    void ShowWithMode(const frame::TeacherMode& teacher);
    // A row of the same look for another contact, such as the school's account: its
    // picture at the address (the local "icon01.png" for an empty one) and its name.
    void ShowWith(const std::string& name, const std::optional<std::string>& portraitUrl);

private:
    std::shared_ptr<ui::RemoteImageView> portrait_;
    std::shared_ptr<ui::Label> name_;
};

}  // namespace app
