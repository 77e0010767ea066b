/*
 * Shows a picture message as a bare thumbnail and keeps an upload overlay in step with the
 * message's sent status. Setting a model sizes and places the thumbnail; status notifications then
 * move the overlay or its percentage. Both routes queue the overlay work on the main queue, where
 * the status is read afresh from the model. Taps and long presses go to the delegate with the
 * model.
 */
#include "messaging/chat/KWImageMessageCell.h"

#include "messaging/client/KWImageMessage.h"
#include "messaging/kit/KWIM.h"
#include "messaging/kit/KWKitUtility.h"
#include "platform/base/DispatchQueue.h"
#include "platform/ui/GestureRecognizer.h"

KWImageMessageCell::KWImageMessageCell() {
    picture_ = std::make_shared<ui::ImageView>(gfx::Rect{});
    picture_->setTag(kPictureTag);
    picture_->setCornerRadius(2);
    picture_->setClipsToBounds(true);
    messageContentView()->addSubview(picture_);
    // Both gestures sit on the picture itself, so applyOverlay can switch them off and on through
    // this one flag.
    picture_->setUserInteractionEnabled(true);
    picture_->addGestureRecognizer(
        std::make_shared<ui::LongPressGestureRecognizer>([this](ui::GestureRecognizer& g) { longPressed(g); }));
    picture_->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& g) { tapPicture(g); }));
    progress_ = std::make_shared<KWImageMessageProgressView>(gfx::Rect{0, 0, 100, 100});
    notSaved_ = std::make_shared<ui::Label>(gfx::Rect{});
    notSaved_->setText(KWKitUtility::localized("PictureNotSaved"));
    notSaved_->setFont(gfx::Font::systemFont(12));
    notSaved_->setTextAlignment(gfx::TextAlignment::Center);
    notSaved_->setTextColor(gfx::Color::white());
    notSaved_->setBackgroundColor(gfx::Color::black().withAlpha(0.6));
    notSaved_->setHidden(true);
    picture_->addSubview(notSaved_);
    showsSendingIndicator = false;
}

// Only the width decides, and 121 itself stays whole: 122 x 90 becomes 61 x 45, while 100 x 300 is
// unchanged.
gfx::Size KWImageMessageCell::shownSize(gfx::Size t) {
    return t.width > kHalvingWidth ? gfx::Size{t.width / 2, t.height / 2} : t;
}

void KWImageMessageCell::setDataModel(const std::shared_ptr<KWMessageModel>& model) {
    KWMessageCell::setDataModel(model);
    if (!model) return;
    auto image = std::dynamic_pointer_cast<KWImageMessage>(model->content);
    // Content of another type, or without a thumbnail, gives an empty picture of size zero, which
    // also clears what a reused cell showed before.
    auto thumb = image ? image->thumbnailImage() : nullptr;
    picture_->setImage(thumb);
    const gfx::Size s = shownSize(thumb ? thumb->size() : gfx::Size{0, 0});
    auto content = messageContentView();
    const gfx::Rect f = content->frame();
    double x = f.minX();
    // Own pictures are placed from the right edge: in a row 320 wide, a thumbnail shown 100 wide
    // beside a 46-point portrait starts at 320 - (100 + 12 + 46 + 10) = 152. Others keep the x the
    // base cell gave.
    if (model->messageDirection == kKWMessageDirectionSend)
        x = baseContentView()->bounds().width() -
            (s.width + 12 + KWIM::sharedKWIM()->globalMessagePortraitSize().width + 10);
    content->setFrame({x, f.minY(), s.width, f.height()});
    picture_->setFrame({0, 0, s.width, s.height});
    notSaved_->setHidden(!image || !image->notSaved);
    notSaved_->setFrame({0, s.height - kNotSavedHeight, s.width, kNotSavedHeight});
    setAutoLayout();
    updateStatusContentView(model);
    showOverlayByStatus();
}

void KWImageMessageCell::showOverlayByStatus() {
    std::weak_ptr<ui::View> weak = weak_from_this();
    // The status is read when the block runs, not when it is queued, so several queued blocks all
    // apply the latest one. The weak pointer lets the cell go away in the meantime.
    base::DispatchQueue::main()->async([weak] {
        auto self = std::static_pointer_cast<KWImageMessageCell>(weak.lock());
        if (self && self->model_) self->applyOverlay(self->model_->sentStatus == kKWSentStatusSending);
    });
}

void KWImageMessageCell::applyOverlay(bool sending) {
    if (sending) {
        if (progress_->superview() != picture_.get()) picture_->addSubview(progress_);
        // Set each time, as a reused cell may now hold a thumbnail of another size.
        progress_->setFrame(picture_->bounds());
        progress_->startAnimating();
        picture_->setUserInteractionEnabled(false);
    } else {
        progress_->stopAnimating();
        progress_->removeFromSuperview();
        picture_->setUserInteractionEnabled(true);
    }
}

void KWImageMessageCell::messageCellUpdateSendingStatusEvent(const KWMessageCellNotificationModel& info) {
    // The notification carries only a message id, so a cell drops those meant for other rows.
    if (!model_ || info.messageId != model_->messageId) return;
    const std::string& action = info.actionName;
    if (action == kConversationCellStatusSendProgress) {
        // Like every overlay change, after the handler has returned.
        std::weak_ptr<ui::View> weak = weak_from_this();
        // Copied out because info is only a reference and the block runs after this handler has
        // returned.
        const long long progress = info.progress;
        base::DispatchQueue::main()->async([weak, progress] {
            if (auto self = std::static_pointer_cast<KWImageMessageCell>(weak.lock()))
                self->imageMessageSendProgressing(progress);
        });
    } else if (action == kConversationCellStatusSendBegin || action == kConversationCellStatusSendFailed ||
               action == kConversationCellStatusSendSuccess) {
        // The base cell sets the status and its marks; the overlay follows that status.
        KWMessageCell::messageCellUpdateSendingStatusEvent(info);
        showOverlayByStatus();
    } else if (model_->sentStatus == kKWSentStatusRead && isDisplayReadStatus) {
        // Reached by any other action once the message is read: the read mark takes the place of
        // the failed and sent marks.
        messageHasReadStatusView()->setHidden(false);
        messageFailedStatusView()->setHidden(true);
        messageSendSuccessStatusView()->setHidden(true);
        updateStatusContentView(model_);
        showOverlayByStatus();
    }
}

void KWImageMessageCell::tapPicture(ui::GestureRecognizer& g) {
    if (g.state() != ui::GestureRecognizer::State::Ended || !model_) return;
    if (auto d = delegate()) d->didTapMessageCell(model_);
}

void KWImageMessageCell::longPressed(ui::GestureRecognizer& g) {
    // A long press passes through several states; answering only the first asks for the menu once,
    // while the finger is still down.
    if (g.state() != ui::GestureRecognizer::State::Began || !model_) return;
    if (auto d = delegate()) d->didLongTouchMessageCell(model_, *picture_);
}
