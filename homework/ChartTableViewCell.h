// ChartTableViewCell: one row of the answer list: a time row (a centred date), or
// an item in a white bubble beside the sender's portrait and name: the child's own
// answers on the right, the teacher's on the left. The bubble holds a text, a
// picture, a voice icon with its duration beside it, or a video thumbnail, sized
// to the content; a media item whose file is missing or unreadable says so in grey
// and takes no tap. A tap on the bubble and a long press (once, after 1.0 s) go to
// the delegate.
//
// Phone and tablet differ only in fonts, the name's height and one gap (fixed at
// construction). Every layout sets the visibility of every view, since a row index
// may hold another kind of item after the list is rebuilt. The layout and
// GetHeight read media files synchronously and make a video's ".mp4" copy.
//
// Owned by the answer list; the delegate is held weakly. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "frame/Session.h"
#include "homework/ChartMessage.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"

namespace homework {

class ChartTableViewCell;

class ChartTabelCellDelegate {
public:
    virtual ~ChartTabelCellDelegate() = default;
    virtual void ItemContentCheck(ChartTableViewCell& cell, long tag) = 0;
    virtual void LongPress(ChartTableViewCell& cell) = 0;
};

class ChartTableViewCell : public ui::TableViewCell {
public:
    // The phone and tablet twins; `session` is the session of the screen that made it.
    static std::shared_ptr<ChartTableViewCell> initWithStyle(frame::Session& session, ui::TableViewCellStyle style,
                                                             const std::string& reuseIdentifier,
                                                             std::weak_ptr<ChartTabelCellDelegate> delegate);
    static std::shared_ptr<ChartTableViewCell> initForPadWithStyle(frame::Session& session,
                                                                   ui::TableViewCellStyle style,
                                                                   const std::string& reuseIdentifier,
                                                                   std::weak_ptr<ChartTabelCellDelegate> delegate);
    ChartTableViewCell(frame::Session& session, ui::TableViewCellStyle style, const std::string& reuseIdentifier,
                       std::weak_ptr<ChartTabelCellDelegate> delegate, bool pad);
    std::string className() const override { return "ChartTableViewCell"; }

    void SetMVWith(const ChartMessage& message, long tag);
    void SetMVForPadWith(const ChartMessage& message, long tag) { SetMVWith(message, tag); }
    // Row height of an item: the same formula on both devices.
    static float GetHeight(const frame::Helper& parent, const ChartMessage& message);

    void startAudioPlayAnimation(int messageType);
    void stopAudioPlayAnimation();
    void setATime(const std::string& text);

    const ChartMessage& GetMessage() const { return message_; }
    const std::shared_ptr<ui::Button>& ContentBtn() const { return ContentBtn_; }
    const std::shared_ptr<ui::Label>& ItemTime() const { return ItemTime_; }
    const std::shared_ptr<ui::ImageView>& ItemPic() const { return ItemPic_; }
    const std::shared_ptr<ui::Label>& ItemName() const { return ItemName_; }
    const std::shared_ptr<ui::TextView>& ContenBtnText() const { return ContenBtnText_; }
    const std::shared_ptr<ui::ImageView>& ContenPic() const { return ContenPic_; }
    const std::shared_ptr<ui::Label>& AudioTime() const { return AudioTime_; }
    // Whether the last layout found the item's media file missing (its bubble says so).
    bool mediaMissing() const { return missing_; }
    double scale() const { return scale_; }

    // The duration text of a voice file (" %.f'"; 0 when it cannot be opened).
    static std::string durationText(const std::string& path);

private:
    frame::HeldSession session_;  // the session of the screen that made it: whose files it shows
    void ItemContent();
    void longTap(ui::GestureRecognizer& recognizer);
    void layoutTimeRow();
    void layoutContent(long tag);

    bool pad_;
    double scale_;
    ChartMessage message_;
    std::weak_ptr<ChartTabelCellDelegate> delegate_;
    std::shared_ptr<ui::Label> ItemTime_, ItemName_, AudioTime_;
    std::shared_ptr<ui::ImageView> ItemPic_, ContenPic_;
    std::shared_ptr<ui::Button> ContentBtn_;
    std::shared_ptr<ui::TextView> ContenBtnText_;
    bool missing_ = false;
    std::shared_ptr<ui::LongPressGestureRecognizer> longPress_;
};

}  // namespace homework
