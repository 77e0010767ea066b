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
#include "platform/ui/Button.h"
#include "platform/ui/CircularProgressView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace homework {

class AsmListTableDelegate {
public:
    virtual ~AsmListTableDelegate() = default;
    virtual void DownLoadAsm(long index) = 0;
};

class AsmListTableViewCell : public ui::TableViewCell {
public:
    AsmListTableViewCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier, const gfx::Rect& frame,
                         std::weak_ptr<AsmListTableDelegate> delegate);
    std::string className() const override { return "AsmListTableViewCell"; }

    void setCellWithAsm(AsmMode& record, long tag);
    void SetCellDownStatus(AsmMode& record);
    void SetDownExpecteToRead(float expected, float received);
    void setScore(int score);
    void BtnClick();

    const std::shared_ptr<ui::ImageView>& typeImageV() const { return typeImageV_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& endTimeLabel() const { return endTimeLabel_; }
    const std::shared_ptr<ui::Label>& timeDateLabel() const { return timeDateLabel_; }
    const std::shared_ptr<ui::Label>& statusLabel() const { return statusLabel_; }
    const std::shared_ptr<ui::Label>& taskSize() const { return taskSize_; }
    const std::shared_ptr<ui::View>& loadV() const { return loadV_; }
    const std::shared_ptr<ui::Button>& downloadBtn() const { return downloadBtn_; }
    const std::shared_ptr<ui::CircularProgressView>& downloadIndicator() const { return downloadIndicator_; }
    // Whether flower position 0..4 shows its picture.
    bool flowerShown(int position) const;

    // The score row, which the question's title shares: five 12-point flowers tagged
    // 100 to 104, of which a score of 0 to 5 shows the last ones (a higher one
    // changes nothing).
    static void setScore(ui::View& scoreView, int score);

private:
    static std::shared_ptr<ui::View> makeScoreView(const gfx::Rect& frame);
    static bool flowerShown(ui::View& scoreView, int position);
    // The status word in its colour for a status code, the score and the type (a
    // code outside the table shows no word); how the package size label moves.
    enum class SizeMove { Stays, Below, BelowScaled };
    static SizeMove showStatus(ui::Label& label, const std::string& code, int score, int type);
    void build(const gfx::Rect& frame);
    void addScoreView(const gfx::Rect& frame);
    void showButton();

    std::shared_ptr<ui::ImageView> typeImageV_;
    std::shared_ptr<ui::Label> nameLabel_, endTimeLabel_, timeDateLabel_, statusLabel_, taskSize_;
    std::shared_ptr<ui::View> loadV_;
    std::shared_ptr<ui::Button> downloadBtn_;
    std::shared_ptr<ui::CircularProgressView> downloadIndicator_;
    std::weak_ptr<AsmListTableDelegate> delegate_;
    double s_ = 1, k_ = 1, F_ = 15;
};

}  // namespace homework
