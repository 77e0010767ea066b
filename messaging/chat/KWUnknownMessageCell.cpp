/*
 * Whatever the model holds, the cell shows one localized grey notice; the text is set before
 * placeNotice because that call measures it, within 260 points when the content is 320 wide.
 */
#include "messaging/chat/KWUnknownMessageCell.h"

#include "messaging/chat/KWTipMessageCell.h"
#include "messaging/kit/KWKitUtility.h"

KWUnknownMessageCell::KWUnknownMessageCell() {
    label_ = KWTipLabel::greyTipLabel();
    label_->setMarginInsets({0.5, 0.5, 0.5, 0.5});
    baseContentView()->addSubview(label_);
}

void KWUnknownMessageCell::setDataModel(const std::shared_ptr<KWMessageModel>& model) {
    KWMessageBaseCell::setDataModel(model);
    label_->setText(KWKitUtility::localized("unknown_message_cell_tip"), false);
    const double wb = baseContentView()->bounds().width();
    KWTipMessageCell::placeNotice(*label_, wb - 60, 5, 5, wb);
}
