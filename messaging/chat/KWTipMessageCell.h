// KWTipMessageCell: a centred grey notice for information and discussion notices (a
// refused send's notice among them), with links and phone numbers tappable. Content
// of any other class keeps the previous text and is only centred again.
// Made and reused by the chat screen's collection view; main thread only.
#pragma once

#include <memory>

#include "messaging/chat/KWMessageBaseCell.h"

class KWTipMessageCell : public KWMessageBaseCell {
public:
    KWTipMessageCell();
    std::string className() const override { return "KWTipMessageCell"; }
    const std::shared_ptr<KWTipLabel>& tipMessageLabel() const { return label_; }
    void setDataModel(const std::shared_ptr<KWMessageModel>& model) override;

    // Sizes `label` to its text measured within `maxWidth` plus (a, b) and centres it
    // 10 points below the top of a row area `areaWidth` wide.
    static void placeNotice(KWTipLabel& label, double maxWidth, double a, double b, double areaWidth);

private:
    class LabelDelegate;
    std::shared_ptr<KWTipLabel> label_;
    std::shared_ptr<LabelDelegate> labelDelegate_;
};
