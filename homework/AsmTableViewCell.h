// AsmTableViewCell: a row for one assignment built from the older student-assignment
// record (StuAsmMode): what every assignment row shows (AsmRowCell), and between the
// name and the deadline the teacher who sent it, looked up in the stored class list,
// with the deadline following the name. Its download button carries the tag given at
// construction to the delegate; the circular download indicator lies hidden under
// the button for the owner to drive, since the row shows no download of its own.
//
// No screen draws this row: the homework list has rows of its own. It is kept, and
// tested, for an owner that lists student-assignment records.
//
// Owned by its table; main thread only; the delegate is held weakly.
#pragma once

#include <memory>
#include <string>

#include "homework/AsmRowCell.h"
#include "homework/StuAsmMode.h"

namespace homework {

class StuAsmDownloadDelegate {
public:
    virtual ~StuAsmDownloadDelegate() = default;
    virtual void downloadAsm(long tag) = 0;
};

class AsmTableViewCell : public AsmRowCell {
public:
    AsmTableViewCell(frame::Session& session, ui::TableViewCellStyle style, const std::string& reuseIdentifier,
                     const gfx::Rect& frame, long tag, std::weak_ptr<StuAsmDownloadDelegate> delegate);
    std::string className() const override { return "AsmTableViewCell"; }

    void setCellWithStuAsm(const StuAsmMode& record);
    void BtnClick(ui::Button& button);
    // True when no file lies at the path.
    static bool taskIsCanDownload(const std::string& path);

    const std::shared_ptr<ui::Label>& fromUserName() const { return fromUserName_; }
    std::shared_ptr<StuAsmDownloadDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<StuAsmDownloadDelegate> delegate) { delegate_ = std::move(delegate); }

private:
    std::shared_ptr<ui::Label> fromUserName_;
    std::weak_ptr<StuAsmDownloadDelegate> delegate_;
};

}  // namespace homework
