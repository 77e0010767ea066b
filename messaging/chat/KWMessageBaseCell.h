// KWMessageBaseCell: the base of every row of the chat list: it holds the row's model,
// shows the optional time separator at its top and offers baseContentView, the area
// below it where the rest is drawn. It hears the sending-status notification for its
// whole life (subclasses act on it). The tip, unsupported-content and divider cells
// derive from it directly; message cells through KWMessageCell.
//
// Made and reused by the chat screen's collection view; main thread only.
#pragma once

#include <memory>

#include "messaging/chat/KWMessageCellDelegate.h"
#include "messaging/chat/KWMessageModel.h"
#include "messaging/chat/KWTipLabel.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/CollectionViewCell.h"

class KWMessageBaseCell : public ui::CollectionViewCell {
public:
    KWMessageBaseCell();
    std::string className() const override { return "KWMessageBaseCell"; }

    std::shared_ptr<KWMessageCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KWMessageCellDelegate> d) { delegate_ = std::move(d); }
    // Made on first use.
    const std::shared_ptr<KWTipLabel>& messageTimeLabel();
    bool hasMessageTimeLabel() const { return timeLabel_ != nullptr; }
    const std::shared_ptr<KWMessageModel>& model() const { return model_; }
    const std::shared_ptr<ui::View>& baseContentView() const { return baseContentView_; }
    uint64_t messageDirection() const { return direction_; }
    bool isDisplayMessageTime() const { return displayTime_; }
    bool isDisplayReadStatus = false;

    virtual void setDataModel(const std::shared_ptr<KWMessageModel>& model);
    void setBaseAutoLayout();
    virtual void messageCellUpdateSendingStatusEvent(const KWMessageCellNotificationModel&) {}

protected:
    std::shared_ptr<KWMessageModel> model_;

private:
    // Hands the time label the layout its row kept for the same text and size, or
    // lays it out and keeps that with the row.
    void keepTimeLayout(KWTipLabel& label);
    std::weak_ptr<KWMessageCellDelegate> delegate_;
    std::shared_ptr<KWTipLabel> timeLabel_;
    std::shared_ptr<ui::View> baseContentView_;
    uint64_t direction_ = 0;
    bool displayTime_ = false;
    base::NotificationCenter::Token statusToken_;
};
