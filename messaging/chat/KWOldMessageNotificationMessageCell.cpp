#include "messaging/chat/KWOldMessageNotificationMessageCell.h"

#include "messaging/chat/KWTipMessageCell.h"
#include "messaging/kit/KWKitUtility.h"

KWOldMessageNotificationMessageCell::KWOldMessageNotificationMessageCell() {
    label_ = std::make_shared<KWTipLabel>();
    label_->setTextColor(gfx::Color::fromRGB(187, 187, 187));
    label_->setNumberOfLines(0);
    label_->setLineBreakMode(gfx::LineBreakMode::CharWrap);
    label_->setTextAlignment(gfx::TextAlignment::Center);
    label_->setFont(gfx::Font::systemFont(12.5));
    label_->setClipsToBounds(true);
    label_->setCornerRadius(5);
    label_->setMarginInsets({0.5, 0.5, 0.5, 0.5});
    label_->setUserInteractionEnabled(false);
    baseContentView()->addSubview(label_);
    for (auto* line : {&left_, &right_}) {
        *line = std::make_shared<ui::View>();
        (*line)->setBackgroundColor(gfx::Color::fromRGB(187, 187, 187, 0.5));
        baseContentView()->addSubview(*line);
    }
}

void KWOldMessageNotificationMessageCell::setDataModel(const std::shared_ptr<KWMessageModel>& model) {
    KWMessageBaseCell::setDataModel(model);
    label_->setText(KWKitUtility::localized("HistoryMessageTip"));
    // The text limit: the row less the margins the lines need, so the notice stays on
    // one line (a limit taken from the label's previous text would be zero at first).
    const double wb = baseContentView()->bounds().width();
    KWTipMessageCell::placeNotice(*label_, wb - 60, 10, 6, wb);
    const gfx::Rect l = label_->frame();
    left_->setFrame({10, l.midY() - 0.5, l.minX() - 17, 1});
    right_->setFrame(
        {l.maxX() + 7, left_->frame().minY(), (baseContentView()->frame().width() - 7) - l.maxX() - 10, 1});
}
