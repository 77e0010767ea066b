// AsmTableViewCell: a row for one assignment built from a student-assignment
// record: type icon, name, the teacher who sent it (looked up in the stored class
// list) followed by the deadline, the publishing date, the status word in its
// colour, the package size, up to five flowers for the score, and a download
// button whose tag, given at construction, goes to the delegate. A circular
// download indicator lies hidden under the button for the owner to drive.
//
// Owned by its table; main thread only; the delegate is held weakly.
#pragma once

#include <memory>
#include <string>

#include "homework/StuAsmMode.h"
#include "platform/ui/Button.h"
#include "platform/ui/CircularProgressView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace homework {

class StuAsmDownloadDelegate {
public:
    virtual ~StuAsmDownloadDelegate() = default;
    virtual void downloadAsm(long tag) = 0;
};

class AsmTableViewCell : public ui::TableViewCell {
public:
    AsmTableViewCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier, const gfx::Rect& frame, long tag,
                     std::weak_ptr<StuAsmDownloadDelegate> delegate);
    std::string className() const override { return "AsmTableViewCell"; }

    void setCellWithStuAsm(const StuAsmMode& record);
    void BtnClick(ui::Button& button);
    void setScore(int score);
    // True when no file lies at the path.
    static bool taskIsCanDownload(const std::string& path);

    const std::shared_ptr<ui::ImageView>& typeImageV() const { return typeImageV_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& fromUserName() const { return fromUserName_; }
    const std::shared_ptr<ui::Label>& endTimeLabel() const { return endTimeLabel_; }
    const std::shared_ptr<ui::Label>& timeDateLabel() const { return timeDateLabel_; }
    const std::shared_ptr<ui::Label>& statusLabel() const { return statusLabel_; }
    const std::shared_ptr<ui::Label>& taskSize() const { return taskSize_; }
    const std::shared_ptr<ui::View>& loadV() const { return loadV_; }
    const std::shared_ptr<ui::Button>& downloadBtn() const { return downloadBtn_; }
    const std::shared_ptr<ui::CircularProgressView>& downloadIndicator() const { return downloadIndicator_; }
    // Whether flower position 0..4 shows its picture.
    bool flowerShown(int position) const;

private:
    void addScoreView(const gfx::Rect& frame);

    std::shared_ptr<ui::ImageView> typeImageV_;
    std::shared_ptr<ui::Label> nameLabel_, fromUserName_, endTimeLabel_, timeDateLabel_, statusLabel_, taskSize_;
    std::shared_ptr<ui::View> loadV_;
    std::shared_ptr<ui::Button> downloadBtn_;
    std::shared_ptr<ui::CircularProgressView> downloadIndicator_;
    std::weak_ptr<StuAsmDownloadDelegate> delegate_;
    double u_ = 1, f_ = 1, F_ = 15;
};

}  // namespace homework
