// KWUnknownMessageCell: the fixed notice shown for a content type the kit cannot show.
// Made and reused by the chat screen's collection view; main thread only.
#pragma once

#include <memory>

#include "messaging/chat/KWMessageBaseCell.h"

class KWUnknownMessageCell : public KWMessageBaseCell {
public:
    KWUnknownMessageCell();
    std::string className() const override { return "KWUnknownMessageCell"; }
    const std::shared_ptr<KWTipLabel>& messageLabel() const { return label_; }
    void setDataModel(const std::shared_ptr<KWMessageModel>& model) override;

private:
    std::shared_ptr<KWTipLabel> label_;
};
