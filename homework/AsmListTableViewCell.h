// AsmListTableViewCell: one row of the homework list: type icon, title, deadline,
// creation date, status word in its colour, package size, up to five flowers, and
// at the right the download button, the circular download indicator while a
// download runs, or the disclosure indicator once the package description is here.
// The button hands the row index to the delegate at once.
// Owned by the list's table; main thread only.
#pragma once

#include <memory>
#include <string>

#include "homework/AsmMode.h"
#include "homework/AsmRowCell.h"

namespace homework {

class AsmListTableDelegate {
public:
    virtual ~AsmListTableDelegate() = default;
    virtual void DownLoadAsm(long index) = 0;
};

class AsmListTableViewCell : public AsmRowCell {
public:
    AsmListTableViewCell(frame::Session& session, ui::TableViewCellStyle style, const std::string& reuseIdentifier,
                         const gfx::Rect& frame, std::weak_ptr<AsmListTableDelegate> delegate);
    std::string className() const override { return "AsmListTableViewCell"; }

    void setCellWithAsm(AsmMode& record, long tag);
    void SetCellDownStatus(AsmMode& record);
    void SetDownExpecteToRead(float expected, float received);
    void BtnClick();

private:
    void showButton();

    std::weak_ptr<AsmListTableDelegate> delegate_;
};

}  // namespace homework
