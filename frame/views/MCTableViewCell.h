// MCTableViewCell: a table cell carrying a "管理班级" button whose tap goes to the
// delegate's ManageClass with the button. Holds the delegate weakly. Main thread
// only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/TableViewCell.h"

namespace frame {

class MCTableViewCellDelegate {
public:
    virtual ~MCTableViewCellDelegate() = default;
    virtual void ManageClass(ui::Button& button) = 0;
};

class MCTableViewCell : public ui::TableViewCell {
public:
    MCTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier, const gfx::Rect& frame, int tag,
                    std::weak_ptr<MCTableViewCellDelegate> delegate);
    std::string className() const override { return "MCTableViewCell"; }
    const std::shared_ptr<ui::Button>& MCButton() const { return button_; }

private:
    std::shared_ptr<ui::Button> button_;
    std::weak_ptr<MCTableViewCellDelegate> delegate_;
};

}  // namespace frame
