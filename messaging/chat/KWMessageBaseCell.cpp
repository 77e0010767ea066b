/*
 * Keeps a row's model, lays out the optional time label above the base content view, and passes
 * status notifications to a virtual method that derived cells override. setDataModel copies what
 * the layout needs from the model before it runs setBaseAutoLayout. The time label's text layout
 * is stored in the model, so it outlasts the cell's reuse for other rows.
 */
#include "messaging/chat/KWMessageBaseCell.h"

#include "messaging/chat/KWTextMeasure.h"
#include "messaging/kit/KWKitUtility.h"

KWMessageBaseCell::KWMessageBaseCell() {
    statusToken_ = base::NotificationCenter::shared().observe(
        kKNotificationMessageBaseCellUpdateSendingStatus, nullptr, [this](const base::Notification& n) {
            if (auto info = std::static_pointer_cast<KWMessageCellNotificationModel>(n.object))
                messageCellUpdateSendingStatusEvent(*info);
        });
    baseContentView_ = std::make_shared<ui::View>();
    contentView()->addSubview(baseContentView_);
}

const std::shared_ptr<KWTipLabel>& KWMessageBaseCell::messageTimeLabel() {
    if (!timeLabel_) {
        timeLabel_ = KWTipLabel::greyTipLabel();
        contentView()->addSubview(timeLabel_);
    }
    return timeLabel_;
}

void KWMessageBaseCell::setDataModel(const std::shared_ptr<KWMessageModel>& model) {
    model_ = model;
    direction_ = model ? model->messageDirection : 0;
    displayTime_ = model && model->isDisplayMessageTime;
    if (displayTime_) messageTimeLabel()->setText(KWKitUtility::ConvertChatMessageTime(model->sentTime / 1000), false);
    setBaseAutoLayout();
}

void KWMessageBaseCell::keepTimeLayout(KWTipLabel& label) {
    if (!model_) return;
    const std::string text = label.text();
    const gfx::Size size = label.bounds().size;
    // Text and size together are the key: a layout made for another text or width would draw
    // wrongly.
    if (model_->timeLayout && model_->timeLayoutText == text && model_->timeLabelSize == size) {
        label.adoptLayout(model_->timeLayout, model_->timeLayoutBox);
        return;
    }
    // Laid out here as drawing will lay it out, and kept with the row.
    label.textRectForBounds(label.bounds(), label.numberOfLines());
    model_->timeLayout = label.keptLayout();
    model_->timeLayoutText = text;
    model_->timeLabelSize = size;
    model_->timeLayoutBox = label.keptLayoutBox();
}

void KWMessageBaseCell::setBaseAutoLayout() {
    const double w = bounds().width(), h = bounds().height();
    if (displayTime_) {
        const auto& label = messageTimeLabel();
        // The label is 10 wider than its text and centred: 80 wide in a 320 cell, it starts at
        // 120. It ends at y 30, where the content begins.
        const double tw = kwchat::ceilf32(kwchat::measure(label->text(), 12.5, {w, 20}).width + 10);
        label->setHidden(false);
        label->setFrame({(w - tw) / 2, 10, tw, 20});
        keepTimeLayout(*label);
        baseContentView_->setFrame({0, 30, w, h - 30});
    } else {
        // Tests the field, because messageTimeLabel() would create a label just to hide it.
        if (timeLabel_) timeLabel_->setHidden(true);
        baseContentView_->setFrame({0, 0, w, h});
    }
}
