// KWOldMessageNotificationMessageCell: the history divider: "以上为历史消息" between two
// thin lines, where the unread messages loaded by the unread button begin. The two
// lines are made once and placed again at each reuse.
// Made and reused by the chat screen's collection view; main thread only.
#pragma once

#include <memory>

#include "messaging/chat/KWMessageBaseCell.h"

class KWOldMessageNotificationMessageCell : public KWMessageBaseCell {
public:
    KWOldMessageNotificationMessageCell();
    std::string className() const override { return "KWOldMessageNotificationMessageCell"; }
    const std::shared_ptr<KWTipLabel>& tipMessageLabel() const { return label_; }
    const std::shared_ptr<ui::View>& leftLine() const { return left_; }
    const std::shared_ptr<ui::View>& rightLine() const { return right_; }
    void setDataModel(const std::shared_ptr<KWMessageModel>& model) override;

private:
    std::shared_ptr<KWTipLabel> label_;
    std::shared_ptr<ui::View> left_, right_;
};
