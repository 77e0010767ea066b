// ChartCell: a chat-like table row for one answer item, laid out from its
// ChartCellFrame: the time line, the sender's picture and name, and the bubble
// filled by kind (text, picture, voice with its duration, video thumbnail). A voice
// bubble animates while its owner plays it. A tap flashes the bubble and goes to
// the delegate; a long press opens the cell's own "删除" menu, with the bubble in
// its focused look while the menu shows, and the choice is reported as deleteItme.
//
// Owned by its table; main thread only, except the copy that gives a video its
// playable name, which runs on a global queue. The delegate is held weakly.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "frame/Session.h"
#include "homework/ChartCellFrame.h"
#include "platform/base/Result.h"
#include "homework/ChartContentView.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace homework {

class ChartCell;

class ChartCellDelegate {
public:
    virtual ~ChartCellDelegate() = default;
    // Told only by owners that answer it.
    virtual bool respondsToTapContent() const { return false; }
    virtual void chartCellTapContent(ChartCell&, const std::string& /*content*/) {}
    virtual void deleteItme(const std::shared_ptr<ChartCellFrame>& frame) = 0;
};

class ChartCell : public ui::TableViewCell, public ChartContentViewDelegate {
public:
    // `session` is the session of the screen that made it.
    static std::shared_ptr<ChartCell> create(frame::Session& session, const std::string& reuseIdentifier);
    ChartCell(frame::Session& session, const std::string& reuseIdentifier);
    ~ChartCell() override;
    std::string className() const override { return "ChartCell"; }

    void setCellFrame(std::shared_ptr<ChartCellFrame> frame);
    const std::shared_ptr<ChartCellFrame>& cellFrame() const { return cellFrame_; }
    void setDelegate(std::weak_ptr<ChartCellDelegate> delegate) { delegate_ = std::move(delegate); }

    static void setBackGroundImageViewImage(ChartContentView& bubble, const std::string& left,
                                            const std::string& right);
    static std::shared_ptr<gfx::Image> getThumbImageFromPath(const std::string& path);
    void startAudioPlayAnimation(int type);
    void stopAudioPlayAnimation();

    void chartContentViewLongPress(ChartContentView& view, const std::string& content) override;
    void chartContentViewTapPress(ChartContentView& view, const std::string& content) override;
    void menuShow();
    void menuHide();
    bool canBecomeFirstResponder() const override { return true; }
    bool canPerformAction(const std::string& action, const void* sender) const override;
    void deleteCell();

    const std::shared_ptr<ui::Label>& time() const { return time_; }
    const std::shared_ptr<ui::ImageView>& icon() const { return icon_; }
    const std::shared_ptr<ui::Label>& name() const { return name_; }
    const std::shared_ptr<ChartContentView>& chartView() const { return chartView_; }
    const std::shared_ptr<ChartContentView>& currentChartView() const { return currentChartView_; }
    const std::string& contentStr() const { return contentStr_; }

private:
    void ShowPicWithMessage(const ChartMessage& m, ChartCellFrame& f, const base::Result<std::string>& bytes);
    void ShowAudioWithMessage(const ChartMessage& m, ChartCellFrame& f, bool haveData);
    void ShowVideoWithMessage(const ChartMessage& m, ChartCellFrame& f);

    std::shared_ptr<ChartCellFrame> cellFrame_;
    std::shared_ptr<ui::Label> time_, name_;
    std::shared_ptr<ui::ImageView> icon_;
    std::shared_ptr<ChartContentView> chartView_, currentChartView_;
    std::string contentStr_;
    std::weak_ptr<ChartCellDelegate> delegate_;
    // The session of the answer screen the cell was made for: whose files it shows, and
    // whose work its thumbnails are.
    frame::HeldSession session_;
};

}  // namespace homework
